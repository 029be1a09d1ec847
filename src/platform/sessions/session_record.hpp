#pragma once
// A learner's session as a text file: a first line with the format, the program's version, the
// start date, the front end, its size, the LED mode and the time of day the run started at; then
// one line per key event that the program took, at the tick of its virtual clock (a
// microsecond), one per time of day it read (the word game's seed), and a last line saying how
// the run ended:
//
//   pelimora-record 1 version=1.0 date=2026-12-31T12:43 front-end=terminal size=80x25 ...
//   1204518 down 49 0x0002 0 # '1'
//   1268120 up 49 0x0002 0 # '1'
//   5310254 time-of-day 12:43:12.57
//   9310254 end program

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"

namespace pelimora::sessions {

inline constexpr int kRecordFormatVersion = 1;

struct SessionHeader {
  std::string version;    // the program's
  std::string date;       // of the start, local: 2026-12-31T12:43:07
  std::string front_end;  // terminal, window, page
  std::string size;       // columns x rows of the terminal, pixels of the window
  std::string leds;       // the --leds mode
  TimeOfDay start_time{};
};

// How a run ended, each at its own kind of place in the program's calls to the platform.
enum class SessionEnd : std::uint8_t {
  Program,     // by itself (menu entry 7, a stop)
  InputEnded,  // asked whether input had ended, and it had
  Closed,      // a wait ended with the input (window closed, terminal gone)
  Stopped,     // a termination signal
};

struct RecordedKey {
  std::int64_t tick;
  KeyEvent event;
};

struct Recording {
  SessionHeader header;
  std::vector<RecordedKey> keys;  // ticks strictly increasing
  std::vector<TimeOfDay> times;   // each time of day the program read, in order
  std::optional<std::int64_t> end_tick;
  SessionEnd end = SessionEnd::Program;
};

// The lines, newline included.
std::string header_line(const SessionHeader& header);
std::string key_line(std::int64_t tick, const KeyEvent& event);
std::string time_line(std::int64_t tick, const TimeOfDay& time);
std::string end_line(std::int64_t tick, SessionEnd end);

// A readable name of a key, for the comment column: 'a', Enter, Ctrl+Right...
std::string key_name(const KeyEvent& event);

// What is wrong with a file that is not a whole recording, and on which line (1-based).
class RecordingFault : public std::runtime_error {
 public:
  RecordingFault(std::size_t line, const std::string& what)
      : std::runtime_error(what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// Reads a whole recording; throws RecordingFault.
Recording parse_recording(std::string_view text);

}  // namespace pelimora::sessions
