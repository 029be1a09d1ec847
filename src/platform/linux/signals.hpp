#pragma once
// The signals that reach a run. SIGTERM, SIGHUP and SIGINT ask the run to end: they are noted and
// the waits wake up, so the run unwinds and the terminal is restored on the way out (a second
// one while the first is pending restores the terminal and ends the process at once). SIGWINCH
// is noted for the next platform call. A crash signal writes the emergency restore bytes (and
// the last screen) to the terminal, puts back the saved terminal modes, and lets the signal take
// its course. Handlers only do async-signal-safe work.

#include <termios.h>

#include <memory>
#include <string_view>

namespace pelimora::linux_platform {

// Thrown from a platform call after SIGTERM, SIGHUP or SIGINT: unwinds the run to main.
struct TerminationRequested {
  int signal_number;
};

class SignalHandling {
 public:
  SignalHandling();
  ~SignalHandling();
  SignalHandling(const SignalHandling&) = delete;
  SignalHandling& operator=(const SignalHandling&) = delete;

  // Readable when a signal has come since the last check.
  int wake_fd() const;
  // The pending termination signal, or 0.
  int termination_signal() const;
  // True once per change of the terminal's size.
  bool take_resize();
  // Empties the wake-up pipe.
  void drain_wake_fd();

  // What a crash or a second termination signal writes to terminal_fd before the process dies,
  // and the terminal modes it puts back (none: leave them).
  void set_emergency_restore(int terminal_fd, const termios* saved_modes, std::string_view bytes);
  // The last screen, printed after the emergency restore bytes.
  void set_last_screen(std::string_view dump);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pelimora::linux_platform
