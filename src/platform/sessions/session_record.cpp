/*
 * Writes the lines of a recorded session and reads a whole recording back. parse_recording cuts
 * the text into lines and wraps each in a LineReader, from which the parsers take words from left
 * to right. The header comes first, since the format it names decides whether the later lines are
 * read as ticks or as events. Anything a parser cannot accept is thrown as a RecordingFault with
 * the number of its line. header_line and event_line write the current format only, with a key's
 * readable name behind a #, where reading stops.
 */
#include "platform/sessions/session_record.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "console/cp437.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::sessions {
namespace {

constexpr std::string_view kMagic = "pelimora-record";
// About 31 years of microseconds: any real session is far shorter, and tick x 1000 stays far
// inside a 64-bit count of nanoseconds.
constexpr std::int64_t kLastTick = 1'000'000'000'000'000;
// The same span in seconds, for the real times of format 2.
constexpr std::int64_t kLastSecond = kLastTick / 1'000'000;
constexpr std::int64_t kMostLooks = kLastTick;
// In bytes without the newline; a carriage return still counts, as the length is checked before it
// is dropped.
constexpr std::size_t kLongestLine = 4096;
// A header value is cut there (a long device path, say): the header line stays within the
// longest line even when every byte of each value is written %XX.
constexpr std::size_t kLongestHeaderValue = 200;

struct EndName {
  SessionEnd end;
  std::string_view name;
};
// Used both ways: event_line finds the name by the end, parse_end the end by the name. A new
// SessionEnd needs a row here to be written or read.
constexpr std::array<EndName, 4> kEndNames{{{SessionEnd::Program, "program"},
                                            {SessionEnd::InputEnded, "input-ended"},
                                            {SessionEnd::Closed, "closed"},
                                            {SessionEnd::Stopped, "stopped"}}};

// The keys of a US PC keyboard by set-1 scan code, from 0x02, for names of keys whose
// character does not show (Ctrl+C is character 3 on the C key).
using std::string_view_literals::operator""sv;
// The index is the scan code less 0x02, so 0x1E, index 28, is a. The nulls hold the places of
// 0x0E, 0x0F, 0x1C, 0x1D and 0x2A, which have names in kScanNames. They need the sv suffix: a view
// made from a plain pointer would end at the first of them.
constexpr std::string_view kMainKeys =
    "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./"sv;

struct ScanName {
  std::uint16_t scan;
  std::string_view name;
};
// An extended key has its prefix in the high byte, which keeps keypad Enter (0xE01C) apart from
// Enter (0x1C).
constexpr ScanName kScanNames[] = {
    {0x01, "Escape"},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x1C, "Enter"},
    {0x1D, "Ctrl"},
    {0x2A, "Shift"},
    {0x36, "right Shift"},
    {0x38, "Alt"},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Num Lock"},
    {0x46, "Scroll Lock"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x4A, "keypad -"},
    {0x4E, "keypad +"},
    {0x37, "keypad *"},
    {0xE035, "keypad /"},
    {0xE01C, "keypad Enter"},
    {0xE01D, "right Ctrl"},
    {0xE038, "right Alt"},
    {0xE037, "Print Screen"},
    {0xE046, "Break"},
    {0xE11D, "Pause"},
    {0xE047, "Home"},
    {0xE048, "Up"},
    {0xE049, "Page Up"},
    {0xE04B, "Left"},
    {0xE04D, "Right"},
    {0xE04F, "End"},
    {0xE050, "Down"},
    {0xE051, "Page Down"},
    {0xE052, "Insert"},
    {0xE053, "Delete"},
};

// Tries the named keys, then the characters, then the keypad range, and falls back to the bare
// number, so that no code is left without a name.
std::string scan_name(std::uint16_t scan) {
  for (const ScanName& known : kScanNames) {
    if (known.scan == scan) return std::string(known.name);
  }
  if (scan >= 0x02 && scan < 0x02 + kMainKeys.size() && kMainKeys[scan - 0x02] != '\0') {
    return std::string(1, kMainKeys[scan - 0x02]);
  }
  // 0x4A and 0x4E lie in this range too, but the table of names has already answered for them.
  if (scan >= 0x47 && scan <= 0x53) return "keypad " + std::to_string(scan);
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "scan 0x%04X", scan);
  return text.data();
}

// Header values are single words: a space or a percent sign is written %20, %25.
std::string encoded(std::string_view value) {
  std::string out;
  // The cut comes before the escaping, so it cannot split an escape: 200 spaces become 600 bytes.
  for (const char c : value.substr(0, kLongestHeaderValue)) {
    if (c == ' ') {
      out += "%20";
    } else if (c == '%') {
      // Without this, a value that itself holds "%20" would be read back with a space in its
      // place.
      out += "%25";
    } else if (c == '\n' || c == '\r' || c == '\t') {
      // A line break would end the header early, and there is no escape for it, so the character
      // is given up.
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

// Undoes the two escapes of encoded and leaves any other percent sign as it stands. One pass from
// the left is enough: "%2520" gives "%20", not a space, because what an escape yields is not
// looked at again.
std::string decoded(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.substr(i, 3) == "%20") {
      out += ' ';
      i += 2;
    } else if (value.substr(i, 3) == "%25") {
      out += '%';
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Splits off the next word (separated by spaces).
std::string_view next_word(std::string_view& rest) {
  // Only a space separates words; a tab is part of one. An empty result means that nothing but
  // spaces was left.
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  // For the last word find gives npos, which min turns into the length of the rest.
  const std::size_t end = std::min(rest.find(' '), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// A whole decimal (or, with base 16, hexadecimal) number of the word, within [0, highest].
std::optional<std::int64_t> whole_number(std::string_view word, std::int64_t highest,
                                         int base = 10) {
  std::int64_t value = 0;
  const char* end = word.data() + word.size();
  // from_chars would accept a minus sign. With it turned away here the value cannot be negative,
  // and only the upper bound is left to check.
  if (word.empty() || word.front() == '-' || word.front() == '+') return std::nullopt;
  const auto [stop, error] = std::from_chars(word.data(), end, value, base);
  // Stopping before the end means leftover characters, as in "12x"; a number too large for 64 bits
  // comes back as an error.
  if (error != std::errc{} || stop != end || value > highest) return std::nullopt;
  return value;
}

// Takes one line apart from left to right. Each call removes what it returns from rest_, so
// callers must ask for the fields in the order in which they stand on the line. The words are
// views into the recording's text, which must outlive them.
class LineReader {
 public:
  LineReader(std::size_t number, std::string_view text) : number_(number), rest_(text) {}

  // Does not return, so the code after a failed check can rely on the value it checked.
  [[noreturn]] void fail(const std::string& what) const { throw RecordingFault(number_, what); }

  // what: the field's name, in N_() where it is given.
  std::string_view word(const char* what) {
    const std::string_view word = next_word(rest_);
    if (word.empty()) fail(translation::fill(_("the line ends before its %s"), {_(what)}));
    return word;
  }

  std::int64_t number(const char* what, std::int64_t highest, int base = 10) {
    std::string_view text = word(what);
    if (base == 16) {
      if (!text.starts_with("0x")) {
        fail(translation::fill(_("the %s is not 0x and hex digits"), {_(what)}));
      }
      // from_chars does not take the 0x itself.
      text.remove_prefix(2);
    }
    // The bound is inclusive: with a highest of 255, 255 passes and 256 fails.
    const auto value = whole_number(text, highest, base);
    if (!value) {
      fail(translation::fill(_("the %s %s is out of range (0 to %s)"),
                             {_(what), text, std::to_string(highest)}));
    }
    return *value;
  }

  // The rest must be nothing or a comment.
  void finish() {
    // The first word alone decides. Once it starts with #, the rest is not looked at, so a key's
    // name there may hold anything.
    const std::string_view word = next_word(rest_);
    if (!word.empty() && !word.starts_with('#')) {
      fail(translation::fill(_("unexpected \"%s\" after the event"), {word}));
    }
  }

  // Gives up all that is left at once, for the header, whose fields come in no fixed order.
  std::string_view rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
  }

 private:
  std::size_t number_;
  std::string_view rest_;
};

TimeOfDay parse_time_of_day(LineReader& line, std::string_view text) {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  // Filled only when a character follows the hundredths; sscanf then returns 5 instead of 4 and
  // the text is refused.
  char tail = 0;
  // sscanf needs a terminating null, which a view does not promise.
  const std::string copy(text);
  // The hundredths need no upper check, as two digits cannot go past 99.
  if (text.size() != 11 ||
      std::sscanf(copy.c_str(), "%2d:%2d:%2d.%2d%c", &hours, &minutes, &seconds, &hundredths,
                  &tail) != 4 ||
      hours > 23 || minutes > 59 || seconds > 59 || hours < 0 || minutes < 0 || seconds < 0 ||
      hundredths < 0) {
    line.fail(translation::fill(_("the time of day %s is not HH:MM:SS.hh"), {copy}));
  }
  return TimeOfDay{hours, minutes, seconds, hundredths};
}

// The format word and version have fixed places; the NAME=VALUE fields after them come in any
// order. An unknown name is passed over, a repeated one replaces the earlier value, and
// time-of-day is the one field that must be there.
SessionHeader parse_header(LineReader& line, int& format) {
  if (line.word(N_("format")) != kMagic) line.fail(_("not a pelimora recording"));
  const std::int64_t version = line.number(N_("format version"), 1'000'000);
  if (version > kRecordFormatVersion) {
    line.fail(translation::fill(
        _("a recording of a newer format (version %s; this pelimora reads versions %s and %s)"),
        {std::to_string(version), std::to_string(kTickFormatVersion),
         std::to_string(kRecordFormatVersion)}));
  }
  if (version < 1) line.fail(_("format version 0 does not exist"));
  // Only 1 and 2 get this far, so parse_recording has just two formats to tell apart.
  format = static_cast<int>(version);
  SessionHeader header;
  bool has_start_time = false;
  std::string_view rest = line.rest();
  for (std::string_view field = next_word(rest); !field.empty(); field = next_word(rest)) {
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) {
      line.fail(translation::fill(_("the header field \"%s\" is not NAME=VALUE"), {field}));
    }
    const std::string_view name = field.substr(0, equals);
    // Decoding waits until the field is split off at its first equals sign, so a value can hold
    // spaces and further equals signs.
    const std::string value = decoded(field.substr(equals + 1));
    if (name == "version") header.version = value;
    if (name == "date") header.date = value;
    if (name == "front-end") header.front_end = value;
    if (name == "size") header.size = value;
    if (name == "leds") header.leds = value;
    if (name == "time-of-day") {
      header.start_time = parse_time_of_day(line, value);
      has_start_time = true;
    }
  }
  if (!has_start_time) line.fail(_("the header has no time-of-day"));
  return header;
}

std::string time_text(const TimeOfDay& time) {
  std::array<char, 16> text{};
  // For values of zero or more, the remainders hold each field to two digits, and so the text to
  // the 11 characters that parse_time_of_day asks for.
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d.%02d", time.hours % 100,
                time.minutes % 100, time.seconds % 100, time.hundredths % 100);
  return text.data();
}

struct KindName {
  SessionEvent::Kind kind;
  std::string_view name;
};

// "12.345678": seconds and microseconds, as the LED log writes them.
std::string seconds_text(std::int64_t time_ns) {
  // What is below a microsecond is cut off, not rounded: 1204518999 ns gives "1.204518".
  const std::int64_t micros = time_ns / 1000;
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                static_cast<long long>(micros % 1'000'000));
  return text.data();
}

// Works in whole numbers, so no microsecond is lost to rounding: "1.204518" gives (1 x 1000000 +
// 204518) x 1000 = 1204518000 ns.
std::int64_t parse_seconds(LineReader& line, std::string_view text) {
  const std::size_t point = text.find('.');
  const auto seconds = whole_number(text.substr(0, point), kLastSecond);
  const std::string_view micros = point == std::string_view::npos ? "" : text.substr(point + 1);
  // Exactly six digits, because the fraction is read as a count of microseconds: the 5 of "1.5"
  // would count as 5 microseconds, not half a second.
  const auto fraction = micros.size() == 6 ? whole_number(micros, 999'999) : std::nullopt;
  if (!seconds || !fraction) {
    line.fail(translation::fill(_("the time %s is not seconds with 6 decimals (0 to %s)"),
                                {text, std::to_string(kLastSecond)}));
  }
  return (*seconds * 1'000'000 + *fraction) * 1000;
}

SessionEnd parse_end(LineReader& line) {
  const std::string_view how = line.word(N_("way of ending"));
  const auto known = std::find_if(kEndNames.begin(), kEndNames.end(),
                                  [&](const EndName& end) { return end.name == how; });
  if (known == kEndNames.end()) {
    line.fail(translation::fill(_("unknown way of ending \"%s\""), {how}));
  }
  return known->end;
}

KeyEvent parse_key(LineReader& line, std::string_view kind) {
  KeyEvent event;
  // Both callers let only "down" and "up" through, so whatever is not "down" is a release.
  event.pressed = kind == "down";
  // These three reads must keep the order in which event_line writes the fields.
  event.character = static_cast<std::uint8_t>(line.number(N_("character"), 255));
  event.scan_code = static_cast<std::uint16_t>(line.number(N_("scan code"), 0xFFFF, 16));
  event.modifiers =
      static_cast<std::uint8_t>(line.number(N_("modifier set"), kShift | kCtrl | kAlt));
  return event;
}

// A line of format 1 after the header: at ticks, strictly increasing for keys.
void parse_tick_line(LineReader& line, std::int64_t& last, TickRecording& recording) {
  const std::int64_t tick = line.number(N_("tick"), kLastTick);
  const std::string_view kind = line.word(N_("event"));
  // Keys are taken one a tick; a time of day or the end may come at the tick of the line before.
  if (tick < last || (tick == last && kind != "end" && kind != "time-of-day")) {
    line.fail(translation::fill(_("out of order: tick %s is not after tick %s"),
                                {std::to_string(tick), std::to_string(last)}));
  }
  // Moves on for every kind of line, so after a time of day at tick 7 the next key must be at 8 or
  // later.
  last = tick;
  if (kind == "time-of-day") {
    recording.times.push_back(parse_time_of_day(line, line.word(N_("time of day"))));
  } else if (kind == "end") {
    recording.end = parse_end(line);
    // A set end_tick is what tells parse_recording that the session is over.
    recording.end_tick = tick;
  } else if (kind == "down" || kind == "up") {
    recording.keys.push_back(RecordedKey{tick, parse_key(line, kind)});
  } else {
    line.fail(translation::fill(_("the event \"%s\" is not down, up, time-of-day or end"), {kind}));
  }
  line.finish();
}

// A line of format 2 after the header: real times that never go back.
SessionEvent parse_event_line(LineReader& line, std::int64_t last_ns) {
  SessionEvent event;
  event.time_ns = parse_seconds(line, line.word(N_("time")));
  // Equal times pass, since two events can fall within the same microsecond.
  if (event.time_ns < last_ns) {
    line.fail(translation::fill(_("out of order: time %s is before time %s"),
                                {seconds_text(event.time_ns), seconds_text(last_ns)}));
  }
  event.looks = line.number(N_("count of looks"), kMostLooks);
  const std::string_view kind = line.word(N_("event"));
  if (kind == "timeout") {
    event.kind = SessionEvent::Kind::Timeout;
  } else if (kind == "time-of-day") {
    event.kind = SessionEvent::Kind::TimeOfDay;
    event.time = parse_time_of_day(line, line.word(N_("time of day")));
  } else if (kind == "end") {
    event.kind = SessionEvent::Kind::End;
    event.end = parse_end(line);
  } else if (kind == "down" || kind == "up") {
    // The kind stays at its default, Key.
    event.key = parse_key(line, kind);
  } else {
    line.fail(translation::fill(_("the event \"%s\" is not down, up, timeout, time-of-day or end"),
                                {kind}));
  }
  line.finish();
  return event;
}

}  // namespace

// The names here must match those that parse_header compares with. An empty value still leaves its
// "NAME=", which reads back as empty.
std::string header_line(const SessionHeader& header) {
  return std::string(kMagic) + " " + std::to_string(kRecordFormatVersion) +
         " version=" + encoded(header.version) + " date=" + encoded(header.date) +
         " front-end=" + encoded(header.front_end) + " size=" + encoded(header.size) +
         " leds=" + encoded(header.leds) + " time-of-day=" + time_text(header.start_time) + "\n";
}

// Time and looks lead every line, then come the fields of the kind, in the order in which
// parse_event_line takes them.
std::string event_line(const SessionEvent& event) {
  std::string line = seconds_text(event.time_ns) + " " + std::to_string(event.looks) + " ";
  switch (event.kind) {
    case SessionEvent::Kind::Key: {
      const KeyEvent& key = event.key;
      std::array<char, 48> text{};
      // At its longest, "down 255 0xFFFF 255 # ", this is 22 characters. The name is appended to
      // the string instead, so its length does not matter to the buffer.
      std::snprintf(text.data(), text.size(), "%s %u 0x%04X %u # ", key.pressed ? "down" : "up",
                    unsigned{key.character}, unsigned{key.scan_code}, unsigned{key.modifiers});
      return line + text.data() + key_name(key) + "\n";
    }
    case SessionEvent::Kind::Timeout:
      return line + "timeout\n";
    case SessionEvent::Kind::TimeOfDay:
      return line + "time-of-day " + time_text(event.time) + "\n";
    case SessionEvent::Kind::End:
      for (const EndName& known : kEndNames) {
        if (known.end == event.end) return line + "end " + std::string(known.name) + "\n";
      }
  }
  // Reached only by a kind or an end that has no text; the result then lacks even the newline.
  return {};
}

// Prefers the character to the key. One that shows is quoted; otherwise the scan code gives the
// name. Ctrl+C, with character 3 and scan code 0x2E, becomes "Ctrl+c".
std::string key_name(const KeyEvent& event) {
  // A modifier key is not named again as its own modifier (Shift alone is "Shift").
  const auto held = [&](std::uint8_t modifier, std::uint16_t left, std::uint16_t right) {
    return (event.modifiers & modifier) != 0 && event.scan_code != left && event.scan_code != right;
  };
  std::string name;
  if (held(kCtrl, 0x1D, 0xE01D)) name += "Ctrl+";
  if (held(kAlt, 0x38, 0xE038)) name += "Alt+";
  // Control characters, the space and 127 do not show; everything from 128 up counts as showing
  // and is taken from code page 437.
  const bool shows = event.character > 32 && event.character != 127;
  if (shows) {
    name += '\'';
    front_end::append_utf8(kCp437Glyphs[event.character], name);
    return name + '\'';
  }
  // Added only for keys without a visible character, as one such as 'A' already tells of the
  // Shift.
  if (held(kShift, 0x2A, 0x36)) name += "Shift+";
  return name + scan_name(event.scan_code);
}

// Carries two things from line to line: the last tick or time, to check the order, and whether the
// end was seen, after which no further event is accepted.
Recording parse_recording(std::string_view text) {
  Recording recording;
  if (text.empty()) throw RecordingFault(1, _("an empty file, not a recording"));
  std::size_t number = 0;
  bool ended = false;
  // Below zero, so that a first key at tick 0 still counts as later.
  std::int64_t last_tick = -1;
  while (!text.empty()) {
    ++number;
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      throw RecordingFault(number, _("the file is truncated: its last line has no end"));
    }
    std::string_view content = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (content.size() > kLongestLine) throw RecordingFault(number, _("the line is too long"));
    // Lets files with CR LF line ends be read too.
    if (content.ends_with('\r')) content.remove_suffix(1);
    LineReader line(number, content);
    // The header must be the very first line: this comes before blank lines and comments are
    // skipped.
    if (number == 1) {
      recording.header = parse_header(line, recording.format);
      continue;
    }
    // Stands before the check for the end, so blank lines and comments may still follow the end
    // line. The # must be the line's first character; after a space it is read as an event and
    // refused.
    if (content.find_first_not_of(' ') == std::string_view::npos || content.starts_with('#')) {
      continue;
    }
    if (ended) line.fail(_("an event after the end of the session"));
    if (recording.format == kTickFormatVersion) {
      parse_tick_line(line, last_tick, recording.ticks);
      ended = recording.ticks.end_tick.has_value();
      continue;
    }
    // Each time is checked against the event stored just before it, the first against 0.
    recording.events.push_back(
        parse_event_line(line, recording.events.empty() ? 0 : recording.events.back().time_ns));
    ended = recording.events.back().kind == SessionEvent::Kind::End;
  }
  // An end line is not demanded: a recording that stops after any whole line is returned without
  // an end.
  return recording;
}

}  // namespace pelimora::sessions
