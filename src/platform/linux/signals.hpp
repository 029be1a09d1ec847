#pragma once
// The signals that reach a run. Every signal whose default action ends the process ends the run
// by that same signal, with the terminal restored first:
// - a request from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, the real-time signals, a
//   resource limit, ...) is noted and the waits wake up, so the run unwinds from the next
//   platform call and the terminal and the LED outputs are released on the way out (a second one
//   while the first is pending restores the terminal and ends the process at once);
// - a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) writes the emergency
//   restore bytes (and the last screen) to the terminal, puts back the saved terminal modes, and
//   lets the signal take its course.
// A signal ignored when the program started stays ignored. SIGPIPE sent from outside is a
// request to end; the one the kernel raises for a write to a reader that has gone is not acted
// on, as that write fails with EPIPE where it is made. Once handle_job_control() is called,
// SIGTSTP and SIGCONT are noted for the platform, which gives the terminal back before stopping
// and takes it again when continued in the foreground; SIGTTIN and SIGTTOU keep their default
// action (stop, terminal untouched).
// SIGWINCH is noted for the next platform call. Handlers only do async-signal-safe work.

#include <termios.h>

#include <memory>
#include <string_view>

namespace pelimora::linux_platform {

// Thrown from a platform call after a termination request: unwinds the run to main.
struct TerminationRequested {
  int signal_number;
};

class SignalHandling {
 public:
  SignalHandling();
  ~SignalHandling();
  SignalHandling(const SignalHandling&) = delete;
  SignalHandling& operator=(const SignalHandling&) = delete;

  // From now on SIGTSTP and SIGCONT are noted rather than acted on at once.
  void handle_job_control();

  // Readable when a signal has come since the last check.
  int wake_fd() const;
  // The pending termination signal, or 0.
  int termination_signal() const;
  // True once per change of the terminal's size.
  bool take_resize();
  // True once per SIGTSTP: the terminal is to be given back, then stop_for_job_control().
  bool take_stop_request();
  // True once per SIGCONT (also after a SIGSTOP that the program never saw).
  bool take_continued();
  // Makes wake_fd() readable, as a signal does; from any thread.
  void wake();
  // Empties the wake-up pipe.
  void drain_wake_fd();
  // Blocks until a signal has come since the last drain, then drains.
  void wait_for_signal();

  // Stops the process as SIGTSTP does by default; returns once it is continued.
  static void stop_for_job_control();
  // Stops the process as a background job that touched the terminal is stopped (SIGTTOU);
  // returns once it is continued, or at once when SIGTTOU is ignored.
  static void stop_until_foreground();

  // What a crash or a second termination signal writes to terminal_fd before the process dies,
  // and the terminal modes it puts back (none: leave them); terminal_fd -1: nothing.
  void set_emergency_restore(int terminal_fd, const termios* saved_modes, std::string_view bytes);
  // The last screen, printed after the emergency restore bytes.
  void set_last_screen(std::string_view dump);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace pelimora::linux_platform
