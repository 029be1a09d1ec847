#pragma once
// A BBC micro:bit (the first one, nRF51822) in QEMU's microbit machine, as a program sees a USB
// board: its serial line on a pseudo-terminal, its display read pin by pin through QEMU's qtest
// protocol and decoded into the 25 pixels. A thread keeps reading both of QEMU's sockets, since
// QEMU stops the machine while a socket that it writes is full. Guest time runs at its own pace
// (-icount), so the tests check the pixels' states, never their durations.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "../serial/pty.hpp"

namespace pelimora::microbit_test {

// pixels[y][x], as MicroPython's display.set_pixel(x, y) numbers them.
using Pixels = std::array<std::array<bool, 5>, 5>;

// The byte as pelimora shows it: bits 7 to 4 on the second row, 3 to 0 on the fourth, bit 7 on
// the left; everything else dark.
Pixels byte_on_display(std::uint8_t value);

class QemuMicrobit {
 public:
  // Runs `firmware`, a .hex file, or a raw image of the flash from address 0 with `raw`.
  explicit QemuMicrobit(const std::string& firmware, bool raw = false);
  ~QemuMicrobit();
  QemuMicrobit(const QemuMicrobit&) = delete;
  QemuMicrobit& operator=(const QemuMicrobit&) = delete;

  // The device to name with --leds microbit:DEVICE.
  const std::string& path() const { return pty_.path(); }

  // The pixels lit in the display's last scans; all dark when it has not scanned for a while.
  Pixels pixels();
  // Waits (real time) until the pixels satisfy `done`; true when they did.
  bool wait_for_pixels(const std::function<bool(const Pixels&)>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The level of the GPIO line P0.n (the edge pins' and the display's) as last set.
  bool gpio(int n);
  // Waits (real time) until the lines satisfy `done`; true when they did.
  bool wait_for_gpio(const std::function<bool(QemuMicrobit&)>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Everything the board has sent on its serial line since the start.
  std::string output();
  // Waits until the board's output holds `text` after what it held at `from`; true when it did.
  bool wait_for_output(const std::string& text, std::size_t from = 0,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends bytes to the board directly, as a person at a terminal would (beside the program, which
  // has the pty).
  void type(const std::string& bytes);
  // Runs Python on the board through its raw REPL from its normal REPL, and leaves it at its
  // normal REPL; false when the board did not answer as MicroPython does.
  bool run_python(const std::string& code);

 private:
  void serve();
  void on_qtest_line(const std::string& line);

  std::string folder_;
  serial_test::Pty pty_;
  pid_t qemu_ = -1;
  int qtest_ = -1;
  int serial_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::string output_;
  std::string to_board_;  // typed, not yet sent
  // The display: the GPIO levels, and the scan (frame) in which each row and column was last lit.
  std::array<bool, 32> pins_{};
  long frame_ = 0;
  std::chrono::steady_clock::time_point frame_at_{};
  std::array<std::array<long, 9>, 3> lit_frame_{};
  std::thread thread_;
};

}  // namespace pelimora::microbit_test
