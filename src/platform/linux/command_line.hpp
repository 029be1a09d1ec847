#pragma once
// What both executables share around a run: the options, the host's devices opened from them,
// and the way out after a termination signal. pelimora runs in the terminal and hands --window
// to pelimora-window, which takes the same options.

#include <optional>
#include <string>

#include "platform/linux/linux_host.hpp"
#include "platform/pixels/view.hpp"

namespace pelimora::linux_platform {

inline constexpr int kUsageError = 2;
inline constexpr int kSetupError = 1;

struct Options {
  bool window = false;
  std::string leds = "auto";
  std::optional<std::string> led_log;
  std::optional<std::string> printer;
  std::optional<pixels::View> view;  // the window's; by the screen's shape when not given
  pixels::ConsoleAspect aspect = pixels::ConsoleAspect::SquarePixels;
};

// The start of both programs: a standard descriptor that is closed at start would be taken by
// the first file the program opens (the LED log, a device, a pipe of its own), which would then
// be read as the keys or written as the screen, so each one closed is opened on /dev/null first
// and the program runs as with input at its end or output thrown away. Then parses the options;
// returns an exit status when the program must end at once (--help, --version, a usage error,
// which it reports).
std::optional<int> start_command_line(int argc, char** argv, Options& options);

// Opens the LED log, the LED outputs and the printer as the options ask; throws on failure.
HostSetup open_host_setup(const Options& options);

struct RunEnd {
  int terminated_by = 0;  // the termination signal that ended the run, or 0
  int output_error = 0;   // see FrontEnd::finish_output
};

// Runs the program on the platform to its end.
RunEnd run_to_the_end(LinuxHost& platform);

// The way out once the platform is given back: ends the process as the signal that ended the run
// would have, or reports an output that failed (status 1), or gives status 0.
int exit_status_of(const RunEnd& end);

}  // namespace pelimora::linux_platform
