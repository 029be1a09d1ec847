#pragma once
// A front end of a run on Linux: the screen and the keyboard, and nothing else. The host
// (LinuxHost) keeps the rest, the same for every front end: the clock, the signals, the LED
// outputs with their light meter and the --led-log file, the printer and the notices. A terminal
// and a window are two front ends behind one host.
//
// Every call comes from the run's thread. Times are the host's clock (HostServices::clock).
// Nothing here may busy-wait: wait() blocks in the operating system until something is due.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "platform/front_end/light_meter.hpp"
#include "platform/linux/signals.hpp"
#include "platform/posix/clock.hpp"

namespace pelimora::linux_platform {

// What the host lends its front end for the whole run (it outlives the front end).
struct HostServices {
  const posix::MonotonicClock& clock;
  // wait() also wakes when signals.wake_fd() becomes readable, and then calls drain_wake_fd().
  // A terminal front end also sets the emergency restore and the last screen here.
  SignalHandling& signals;
  // The LEDs' light, fed by the host with every byte written. The front end calls take() once per
  // frame it draws, and draws one frame more while settled() is false.
  front_end::LightMeter& led_light;
  // The notices to show with the board (LED output in use, device failed, printer), oldest first.
  const std::vector<std::string>& notices;
};

// One blocking step of a front end's wait: until input_fd (-1: none) or the host's wake fd is
// readable, or the clock reaches deadline_ns. Drains the wake fd when it woke on it.
void block_until(const HostServices& host, int input_fd, std::optional<std::int64_t> deadline_ns);

class FrontEnd {
 public:
  // Puts the screen and the keyboard back as they were found (and, for a terminal, leaves the
  // last picture readable on it).
  virtual ~FrontEnd() = default;

  // --- what this run has
  // True when the console input or output is not this keyboard and screen (Platform's
  // console_redirected).
  virtual bool redirected() const = 0;
  // True when the screen shows the LED board and the notices; false sends the notices to
  // standard error (the host does that).
  virtual bool has_board() const = 0;

  // --- screen
  // The console's picture; the view stays valid until the next call. Shows it at once or with
  // the next frame (at most one frame per interval), but always before wait() blocks.
  virtual void show(const ScreenView& view) = 0;
  // The LEDs' light or the notices changed: drawn at once or with the next frame.
  virtual void board_changed() = 0;
  virtual void bell() = 0;
  // Output as text, for a front end whose output is not a screen (see Platform); a screen
  // ignores them.
  virtual void transcript_glyph(std::uint8_t code) = 0;
  virtual void transcript_line_break() = 0;
  // The terminal that the run was started from changed its size (SIGWINCH); a window has its own
  // events and may ignore it.
  virtual void terminal_resized() = 0;

  // --- job control (SIGTSTP, SIGCONT): for a front end on the terminal the run was started
  // from; one that holds no terminal (a window) keeps these as they are.
  // The process is about to stop: give the terminal back as at the end of the run.
  virtual void release_terminal() {}
  // The process was continued: take the terminal again, with everything redrawn, when the run is
  // in the terminal's foreground; false when it is not (a job sent on with bg), and the terminal
  // stays the shell's. The run's state and its pending keys are untouched.
  virtual bool retake_terminal() { return true; }

  // --- keyboard
  // Takes in what has arrived without blocking, draws a frame that is due, and hands over the
  // next key event, if any.
  virtual std::optional<KeyEvent> poll_key() = 0;
  // One step of a wait: takes in what has arrived; Ready when a key is ready or elapsed time has
  // reached deadline_ns, InputEnded when there is no deadline and no key can ever come. Otherwise
  // draws what is due and blocks once until input, the host's wake fd, the next frame's time or
  // the deadline, and returns nothing: the host checks the signals and calls again.
  virtual std::optional<WaitOutcome> wait(std::optional<std::int64_t> deadline_ns) = 0;
  // True once no key event can come any more and none is left (Platform's input_ended).
  virtual bool input_ended() const = 0;

  // --- the end of a run
  // Writes what is left of the output; the errno of a write of the output that failed, other
  // than for a reader gone (EPIPE), else 0.
  virtual int finish_output() { return 0; }
};

}  // namespace pelimora::linux_platform
