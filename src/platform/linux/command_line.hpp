#pragma once
// What both executables share around a run: the options, the host's devices opened from them,
// and the way out after a termination signal. pelimora runs in the terminal and hands --window
// to pelimora-window, which takes the same options.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/linux_host.hpp"
#include "platform/pixels/view.hpp"
#include "platform/sessions/session_record.hpp"

namespace pelimora::linux_platform {

inline constexpr int kUsageError = 2;
inline constexpr int kSetupError = 1;

struct Options {
  bool window = false;
  std::string leds = "auto";
  std::optional<std::string> led_log;
  std::uint64_t led_log_limit = LedLog::kDefaultLimit;
  std::optional<std::string> printer;
  std::optional<pixels::View> view;  // the window's; by the screen's shape when not given
  pixels::ConsoleAspect aspect = pixels::ConsoleAspect::SquarePixels;
  bool board_value = false;  // the window's large board shows the byte's decimal value
  std::optional<std::string> record;
  bool force = false;
  std::optional<std::string> replay;
  std::optional<double> replay_speed = 1.0;  // none: as fast as the program goes
  std::optional<std::string> led_vcd;
};

// What the front end tells the recording about itself.
struct FrontEndInfo {
  std::string name;  // terminal, window
  std::string size;
  // False for a front end whose picture goes with the run (a window): the end of a replay is
  // then held until the viewer closes it or presses a key.
  bool leaves_last_screen = true;
};

// The start of both programs: a standard descriptor that is closed at start would be taken by
// the first file the program opens (the LED log, a device, a pipe of its own), which would then
// be read as the keys or written as the screen, so each one closed is opened on /dev/null first
// and the program runs as with input at its end or output thrown away. Then parses the options;
// returns an exit status when the program must end at once (--help, --version, a usage error,
// which it reports).
std::optional<int> start_command_line(int argc, char** argv, Options& options);

// Reads the recording that --replay names, before anything is shown; reports what is wrong with
// it and returns the exit status when it cannot be replayed.
std::optional<int> read_replay(const Options& options, std::optional<sessions::Recording>& replay);

// Opens the LED log and trace, the recording, the LED outputs and the printer as the options
// ask; throws on failure.
HostSetup open_host_setup(const Options& options);

struct RunEnd {
  int terminated_by = 0;  // the termination signal that ended the run, or 0
  int output_error = 0;   // see FrontEnd::finish_output
  bool replayed = false;  // a replay, whose end is told once the platform is given back
};

// Runs the program to its end on the platform's virtual clock, live (recorded with --record) or
// on the recording to replay, and closes the platform.
RunEnd run_to_the_end(LinuxHost& platform, const Options& options, const FrontEndInfo& front_end,
                      std::optional<sessions::Recording> replay);

// The way out once the platform is given back: tells a replay's end on standard output, then ends
// the process as the signal that ended the run would have, or reports an output that failed (status
// 1), or gives status 0.
int exit_status_of(const RunEnd& end);

}  // namespace pelimora::linux_platform
