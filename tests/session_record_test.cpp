// The recording's lines, and the files the reader refuses, each with its line and its reason.

#include "platform/sessions/session_record.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelimora::sessions {
namespace {

const std::string kTickHeader =
    "pelimora-record 1 version=1.0 date=2026-12-31T10:41:07 front-end=terminal size=80x25 "
    "leds=gpio:gpiochip0:1,2,3,4,5,6,7,8 time-of-day=10:41:07.31\n";
// Date, front-end, size and leds are left out: the cases built on this header expect their fault
// in an event line, so the reader must get past a header without them. A missing time-of-day, by
// contrast, is refused.
const std::string kHeader = "pelimora-record 2 version=1.1 time-of-day=10:41:07.31\n";

// Leaves kind at its default, which has to be the key event: the expected lines below read down
// and up.
SessionEvent key_event(std::int64_t time_ns, std::int64_t looks, KeyEvent key) {
  SessionEvent event;
  event.time_ns = time_ns;
  event.looks = looks;
  event.key = key;
  return event;
}

TEST(SessionRecord, WrittenLinesReadBackAsTheyWere) {
  // The device name holds a space, which also separates the header's fields, so the value must
  // come back whole. The start time has each of its fields at its largest value.
  SessionHeader header{"1.0",     "2026-12-31T10:41:07", "window",
                       "720x400", "ppdev:/dev/my port",  TimeOfDay{23, 59, 59, 99}};
  const KeyEvent ctrl_break{true, 0xE046, 0, kCtrl};
  // Character 0x82 is 130 in the written line, é in the PC's code page 437. The modifiers are
  // written as 5, Alt and Shift together, but the comment column names Alt alone, since the
  // character is already shown.
  const KeyEvent e_acute_up{false, 0x03, 0x82, kAlt | kShift};
  SessionEvent timeout;
  timeout.kind = SessionEvent::Kind::Timeout;
  // The odd 999 ns show that times are cut to the microsecond, not rounded: this is written as
  // 2.000000, where rounding would give 2.000001.
  timeout.time_ns = 2'000'000'999;
  timeout.looks = 4;
  SessionEvent time_read;
  time_read.kind = SessionEvent::Kind::TimeOfDay;
  // One nanosecond after the timeout, yet a whole microsecond later in the text. Its looks stay
  // unset and are written as 0.
  time_read.time_ns = 2'000'001'000;
  time_read.time = TimeOfDay{12, 0, 3, 5};
  SessionEvent end;
  end.kind = SessionEvent::Kind::End;
  end.time_ns = 61'000'000'000;
  end.looks = 9;
  end.end = SessionEnd::Closed;
  // Must stay in time order with the end last, or the reader refuses the text. The last key and
  // the end share 61 s, as equal times are accepted, and looks may fall from one event to the
  // next.
  const std::vector<SessionEvent> events{key_event(1'500'000, 7, ctrl_break), timeout, time_read,
                                         key_event(61'000'000'000, 1'000'000, e_acute_up), end};
  // The columns are seconds, looks, direction, character in decimal, scan code in hex and
  // modifiers: 1'500'000 ns becomes 0.001500. What follows # is for people.
  EXPECT_EQ(event_line(events[0]), "0.001500 7 down 0 0xE046 2 # Ctrl+Break\n");
  EXPECT_EQ(event_line(timeout), "2.000000 4 timeout\n");
  EXPECT_EQ(event_line(time_read), "2.000001 0 time-of-day 12:00:03.05\n");
  EXPECT_EQ(event_line(events[3]), "61.000000 1000000 up 130 0x0003 5 # Alt+'é'\n");
  EXPECT_EQ(event_line(end), "61.000000 9 end closed\n");
  // The 2 is the format the writer uses; version=1.0 comes from the header's first field and is
  // independent of it.
  std::string text = header_line(header);
  EXPECT_TRUE(text.starts_with("pelimora-record 2 version=1.0 ")) << text;
  for (const SessionEvent& event : events) text += event_line(event);
  const Recording read = parse_recording(text);
  EXPECT_EQ(read.format, 2);
  EXPECT_EQ(read.header.leds, "ppdev:/dev/my port");
  EXPECT_EQ(read.header.size, "720x400");
  EXPECT_EQ(read.header.start_time.hours, 23);
  EXPECT_EQ(read.header.start_time.hundredths, 99);
  ASSERT_EQ(read.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(read.events[i].kind, events[i].kind) << i;
    // To the microsecond.
    EXPECT_EQ(read.events[i].time_ns, events[i].time_ns / 1000 * 1000) << i;
    // Checked for every kind: a field that an event's line doesn't carry must read back as its
    // default, as the key of a timeout does.
    EXPECT_EQ(read.events[i].looks, events[i].looks) << i;
    EXPECT_EQ(read.events[i].key, events[i].key) << i;
  }
  EXPECT_EQ(read.events[2].time.seconds, 3);
  EXPECT_EQ(read.events[2].time.hundredths, 5);
  EXPECT_EQ(read.events[4].end, SessionEnd::Closed);
}

TEST(SessionRecord, ReadsTheTickFormatOfEarlierVersions) {
  // Here a line starts with a tick and has no count of looks. A time of day may share tick 7 with
  // a key, and the end tick 9, whereas two keys on one tick are refused.
  const Recording read = parse_recording(kTickHeader +
                                         "7 down 0 0xE046 2 # Ctrl+Break\n"
                                         "7 time-of-day 12:00:03.05\n"
                                         "9 up 130 0x0003 5\n"
                                         "9 end closed\n");
  EXPECT_EQ(read.format, 1);
  EXPECT_EQ(read.header.leds, "gpio:gpiochip0:1,2,3,4,5,6,7,8");
  // A tick recording fills ticks and leaves events empty, so a caller has to look at format to
  // know which to use.
  EXPECT_TRUE(read.events.empty());
  ASSERT_EQ(read.ticks.keys.size(), 2u);
  EXPECT_EQ(read.ticks.keys[0].event, (KeyEvent{true, 0xE046, 0, kCtrl}));
  EXPECT_EQ(read.ticks.keys[1].tick, 9);
  ASSERT_EQ(read.ticks.times.size(), 1u);
  EXPECT_EQ(read.ticks.times[0].hundredths, 5);
  EXPECT_EQ(read.ticks.end_tick, 9);
  EXPECT_EQ(read.ticks.end, SessionEnd::Closed);
}

TEST(SessionRecord, NamesKeysForTheCommentColumn) {
  // Ctrl with the third letter gives character 3, which is named by its letter.
  EXPECT_EQ(key_name(KeyEvent{true, 0x2E, 3, kCtrl}), "Ctrl+c");
  EXPECT_EQ(key_name(KeyEvent{true, 0xE04D, 0, kShift}), "Shift+Right");
  EXPECT_EQ(key_name(KeyEvent{true, 0x39, 32, 0}), "Space");
  // A scan code without a name falls back to its number in four hex digits.
  EXPECT_EQ(key_name(KeyEvent{true, 0x7E, 0, 0}), "scan 0x007E");
  // 0x2A is the left Shift key itself, so its own modifier isn't named a second time.
  EXPECT_EQ(key_name(KeyEvent{true, 0x2A, 0, kShift | kCtrl}), "Ctrl+Shift");
}

TEST(SessionRecord, RefusesWhatIsNotAWholeRecordingWithTheLineAndTheReason) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string reason;
  };
  // Each text has one fault, so the line and reason expected don't depend on which check runs
  // first. The ranges are probed just past their ends, such as character 256 and modifier set 8. A
  // last line without its newline is refused even when its event looks complete, since a cut could
  // have shortened it.
  const Case cases[] = {
      {"", 1, "an empty file, not a recording"},
      {"0.000000 255\n", 1, "not a pelimora recording"},
      {"pelimora-record 3 version=9.0 time-of-day=10:00:00.00\n", 1,
       "a recording of a newer format (version 3; this pelimora reads versions 1 and 2)"},
      {"pelimora-record 0 time-of-day=10:00:00.00\n", 1, "format version 0 does not exist"},
      {"pelimora-record 2 version=1.0\n", 1, "the header has no time-of-day"},
      {"pelimora-record 2 time-of-day=25:00:00.00\n", 1,
       "the time of day 25:00:00.00 is not HH:MM:SS.hh"},
      {kHeader + "0.5 1 down 49 0x0002 0\n", 2,
       "the time 0.5 is not seconds with 6 decimals (0 to 1000000000)"},
      {kHeader + "-1.000000 1 down 49 0x0002 0\n", 2,
       "the time -1.000000 is not seconds with 6 decimals (0 to 1000000000)"},
      {kHeader + "1.000000 1 down 49 0x0002 0 # '1'\n1.000000 1 up 49 0x0002 0", 3,
       "the file is truncated: its last line has no end"},
      {kHeader + "1.000001 1 down 49 0x0002 0\n1.000000 1 up 49 0x0002 0\n", 3,
       "out of order: time 1.000000 is before time 1.000001"},
      {kHeader + "1.000000 -1 down 49 0x0002 0\n", 2,
       "the count of looks -1 is out of range (0 to 1000000000000000)"},
      {kHeader + "1.000000 1\n", 2, "the line ends before its event"},
      {kHeader + "1.000000 1 down 256 0x0002 0\n", 2,
       "the character 256 is out of range (0 to 255)"},
      {kHeader + "1.000000 1 down 49 0x10000 0\n", 2,
       "the scan code 10000 is out of range (0 to 65535)"},
      {kHeader + "1.000000 1 down 49 0x0002 8\n", 2, "the modifier set 8 is out of range (0 to 7)"},
      {kHeader + "1.000000 1 down 49 2 0\n", 2, "the scan code is not 0x and hex digits"},
      {kHeader + "1.000000 1 timeout 7\n", 2, "unexpected \"7\" after the event"},
      {kHeader + "1.000000 1 press 49 0x0002 0\n", 2,
       "the event \"press\" is not down, up, timeout, time-of-day or end"},
      {kHeader + "1.000000 1 time-of-day 24:00:00.00\n", 2,
       "the time of day 24:00:00.00 is not HH:MM:SS.hh"},
      {kHeader + "1.000000 1 end program\n2.000000 1 down 49 0x0002 0\n", 3,
       "an event after the end of the session"},
      {kHeader + "1.000000 1 end crashed\n", 2, "unknown way of ending \"crashed\""},
      {kHeader + std::string(5000, '#') + "\n", 2, "the line is too long"},
      // The tick format's own order.
      {kTickHeader + "5 down 49 0x0002 0\n4 up 49 0x0002 0\n", 3,
       "out of order: tick 4 is not after tick 5"},
      {kTickHeader + "5 down 49 0x0002 0\n5 up 49 0x0002 0\n", 3,
       "out of order: tick 5 is not after tick 5"},
      {kTickHeader + "-5 down 49 0x0002 0\n", 2,
       "the tick -5 is out of range (0 to 1000000000000000)"},
      {kTickHeader + "5 timeout\n", 2, "the event \"timeout\" is not down, up, time-of-day or end"},
      {kTickHeader + "5 end program\n6 down 49 0x0002 0\n", 3,
       "an event after the end of the session"},
  };
  for (const Case& test : cases) {
    try {
      parse_recording(test.text);
      // Reached only when nothing was thrown; it records the failure and the loop goes on to the
      // next case.
      ADD_FAILURE() << "accepted: " << test.text;
    } catch (const RecordingFault& fault) {
      EXPECT_EQ(fault.line(), test.line) << test.text;
      // The reason is a std::string, so this compares the whole text, not pointers: rewording a
      // message in the reader means changing it here too.
      EXPECT_EQ(fault.what(), test.reason) << test.text;
    }
  }
}

}  // namespace
}  // namespace pelimora::sessions
