#pragma once
// A learner's session as a text file: a first line with the format, the program's version, the
// start date, the front end, its size, the LED mode and the time of day the run started at; then
// one line per thing that the program took from outside, in order, each with the real time since
// the start (seconds, 6 decimals) and the program's looks (at the keyboard and at the clock)
// since the line before: a key event, a wait that ended at its deadline, a time of day it read
// (the word game's seed), and a last line saying how the run ended:
//
//   pelimora-record 2 version=1.0 date=2026-12-31T12:43 front-end=terminal size=80x25 ...
//   1.204518 3 down 49 0x0002 0 # '1'
//   1.268120 1 up 49 0x0002 0 # '1'
//   3.310254 2 timeout
//   5.310254 6 time-of-day 12:43:12.57
//   9.310254 40 end program
//
// Format 1, read still, gave each key the tick of a virtual clock (a microsecond a look) instead,
// and had no timeouts: "1204518 down 49 0x0002 0 # '1'".

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"

namespace pelimora::sessions {

inline constexpr int kRecordFormatVersion = 2;
// The format whose keys are at ticks of a virtual clock (see tick_clock.hpp).
inline constexpr int kTickFormatVersion = 1;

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

// One thing the program took from outside.
struct SessionEvent {
  enum class Kind : std::uint8_t {
    Key,        // taken by a look at the keyboard
    Timeout,    // a read of the clock found the deadline of the last timed wait reached
    TimeOfDay,  // read
    End,        // the run ended (after the last look)
  };
  Kind kind = Kind::Key;
  std::int64_t time_ns = 0;  // real time since the start, to the microsecond
  // Looks at the keyboard and reads of the clock since the event before, this one's included.
  std::int64_t looks = 0;
  KeyEvent key{};
  TimeOfDay time{};
  SessionEnd end = SessionEnd::Program;
};

// A format 1 recording.
struct RecordedKey {
  std::int64_t tick;
  KeyEvent event;
};
struct TickRecording {
  std::vector<RecordedKey> keys;  // ticks strictly increasing
  std::vector<TimeOfDay> times;   // each time of day the program read, in order
  std::optional<std::int64_t> end_tick;
  SessionEnd end = SessionEnd::Program;
};

struct Recording {
  SessionHeader header;
  int format = kRecordFormatVersion;
  std::vector<SessionEvent> events;  // times never decreasing; at most one end, last
  TickRecording ticks;               // format 1
};

// The lines, newline included.
std::string header_line(const SessionHeader& header);
std::string event_line(const SessionEvent& event);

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
