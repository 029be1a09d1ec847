// The recording's lines, and the files the reader refuses, each with its line and its reason.

#include "platform/sessions/session_record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelimora::sessions {
namespace {

const std::string kHeader =
    "pelimora-record 1 version=1.0 date=2026-12-31T10:41:07 front-end=terminal size=80x25 "
    "leds=gpio:gpiochip0:1,2,3,4,5,6,7,8 time-of-day=10:41:07.31\n";

TEST(SessionRecord, WrittenLinesReadBackAsTheyWere) {
  SessionHeader header{"1.0",     "2026-12-31T10:41:07", "window",
                       "720x400", "ppdev:/dev/my port",  TimeOfDay{23, 59, 59, 99}};
  const KeyEvent ctrl_break{true, 0xE046, 0, kCtrl};
  const KeyEvent e_acute_up{false, 0x03, 0x82, kAlt | kShift};
  const std::string text = header_line(header) + key_line(7, ctrl_break) +
                           time_line(7, TimeOfDay{12, 0, 3, 5}) + key_line(9, e_acute_up) +
                           end_line(9, SessionEnd::Closed);
  EXPECT_EQ(time_line(7, TimeOfDay{12, 0, 3, 5}), "7 time-of-day 12:00:03.05\n");
  EXPECT_EQ(key_line(7, ctrl_break), "7 down 0 0xE046 2 # Ctrl+Break\n");
  EXPECT_EQ(key_line(9, e_acute_up), "9 up 130 0x0003 5 # Alt+'é'\n");
  const Recording read = parse_recording(text);
  EXPECT_EQ(read.header.leds, "ppdev:/dev/my port");
  EXPECT_EQ(read.header.size, "720x400");
  EXPECT_EQ(read.header.start_time.hours, 23);
  EXPECT_EQ(read.header.start_time.hundredths, 99);
  ASSERT_EQ(read.keys.size(), 2u);
  EXPECT_EQ(read.keys[0].event, ctrl_break);
  EXPECT_EQ(read.keys[1].tick, 9);
  EXPECT_EQ(read.keys[1].event, e_acute_up);
  ASSERT_EQ(read.times.size(), 1u);
  EXPECT_EQ(read.times[0].seconds, 3);
  EXPECT_EQ(read.times[0].hundredths, 5);
  EXPECT_EQ(read.end_tick, 9);
  EXPECT_EQ(read.end, SessionEnd::Closed);
}

TEST(SessionRecord, NamesKeysForTheCommentColumn) {
  EXPECT_EQ(key_name(KeyEvent{true, 0x2E, 3, kCtrl}), "Ctrl+c");
  EXPECT_EQ(key_name(KeyEvent{true, 0xE04D, 0, kShift}), "Shift+Right");
  EXPECT_EQ(key_name(KeyEvent{true, 0x39, 32, 0}), "Space");
  EXPECT_EQ(key_name(KeyEvent{true, 0x7E, 0, 0}), "scan 0x007E");
  EXPECT_EQ(key_name(KeyEvent{true, 0x2A, 0, kShift | kCtrl}), "Ctrl+Shift");
}

TEST(SessionRecord, RefusesWhatIsNotAWholeRecordingWithTheLineAndTheReason) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string reason;
  };
  const Case cases[] = {
      {"", 1, "an empty file, not a recording"},
      {"0.000000 255\n", 1, "not a pelimora recording"},
      {"pelimora-record 2 version=9.0 time-of-day=10:00:00.00\n", 1,
       "a recording of a newer format (version 2; this pelimora reads version 1)"},
      {"pelimora-record 1 version=1.0\n", 1, "the header has no time-of-day"},
      {"pelimora-record 1 time-of-day=25:00:00.00\n", 1,
       "the time of day 25:00:00.00 is not HH:MM:SS.hh"},
      {kHeader + "5 down 49 0x0002 0 # '1'\n5 up 49 0x0002 0", 3,
       "the file is truncated: its last line has no end"},
      {kHeader + "5 down 49 0x0002 0\n4 up 49 0x0002 0\n", 3,
       "out of order: tick 4 is not after tick 5"},
      {kHeader + "5 down 49 0x0002 0\n5 up 49 0x0002 0\n", 3,
       "out of order: tick 5 is not after tick 5"},
      {kHeader + "5 down 256 0x0002 0\n", 2, "the character 256 is out of range (0 to 255)"},
      {kHeader + "5 down 49 0x10000 0\n", 2, "the scan code 10000 is out of range (0 to 65535)"},
      {kHeader + "5 down 49 0x0002 8\n", 2, "the modifier set 8 is out of range (0 to 7)"},
      {kHeader + "-5 down 49 0x0002 0\n", 2, "the tick -5 is out of range (0 to 1000000000000000)"},
      {kHeader + "99999999999999999999 down 49 0x0002 0\n", 2,
       "the tick 99999999999999999999 is out of range (0 to 1000000000000000)"},
      {kHeader + "5 press 49 0x0002 0\n", 2,
       "the event \"press\" is not down, up, time-of-day or end"},
      {kHeader + "5 time-of-day 24:00:00.00\n", 2,
       "the time of day 24:00:00.00 is not HH:MM:SS.hh"},
      {kHeader + "5 down 49 0x0002 0\n4 time-of-day 10:00:00.00\n", 3,
       "out of order: tick 4 is not after tick 5"},
      {kHeader + "5 time-of-day 10:00:00.00\n5 down 49 0x0002 0\n", 3,
       "out of order: tick 5 is not after tick 5"},
      {kHeader + "5 down 49\n", 2, "the line ends before its scan code"},
      {kHeader + "5 down 49 2 0\n", 2, "the scan code is not 0x and hex digits"},
      {kHeader + "5 down 49 0x0002 0 7\n", 2, "unexpected \"7\" after the event"},
      {kHeader + "5 end program\n6 down 49 0x0002 0\n", 3, "an event after the end of the session"},
      {kHeader + "5 end crashed\n", 2, "unknown way of ending \"crashed\""},
      {kHeader + std::string(5000, '#') + "\n", 2, "the line is too long"},
  };
  for (const Case& test : cases) {
    try {
      parse_recording(test.text);
      ADD_FAILURE() << "accepted: " << test.text;
    } catch (const RecordingFault& fault) {
      EXPECT_EQ(fault.line(), test.line) << test.text;
      EXPECT_EQ(fault.what(), test.reason) << test.text;
    }
  }
}

}  // namespace
}  // namespace pelimora::sessions
