// A simulated Arduino board (a boot loader and, unless the board is erased, our firmware in its
// flash) whose serial line is this program's standard input and output, for the page's tests:
// the test's stand-in for the browser's serial ports carries the page's bytes here. The
// simulation is paced to real time, as the page's timers are.
//
//   serial_bridge BOOT_LOADER_HEX [FIRMWARE_HEX]
//
// Lines in:  "bytes HEX" (the host sends), "baud N" (the host's port opened at that speed: bytes
//            between it and a UART at another are garbled), "dtr 0|1" (the host's DTR: a rise
//            resets the board, as the capacitor between DTR and RESET does; opening a port raises
//            it), "unplug", "plug" (the board loses power and gets it back), "hang", "go" (the CPU
//            stops, its bytes in are lost, and it goes on where it was), "flash" (asks for the
//            flash).
// Lines out: "bytes HEX" (the board sends), "pins N" (the eight LED pins changed), "flash HEX".
// It ends at the end of its input.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "hex_text.hpp"
#include "simulated_board.hpp"

namespace {

using pelimora::serial_test::BoardFlash;
using pelimora::serial_test::bytes_of;
using pelimora::serial_test::hex_of;
using pelimora::serial_test::SimulatedBoard;
using Clock = std::chrono::steady_clock;

// Simulation steps between two looks at the input and at real time (about a tenth of a
// millisecond of a busy CPU).
constexpr int kStepsPerLook = 2000;

class Bridge {
 public:
  explicit Bridge(const BoardFlash& flash) : board_(flash) {
    board_.on_sleep([this](std::int64_t ns) { wait_for_real_time(board_.now_ns() + ns); });
  }

  void run() {
    while (input_open_) {
      if (!powered_ || hung_) {
        wait_for_input(std::nullopt);
        take_input();
        continue;
      }
      for (int i = 0; i < kStepsPerLook && !board_.has_output() && !input_waiting_; ++i)
        board_.step();
      input_waiting_ = false;
      report();
      // A CPU that polls its UART never sleeps: it must not run ahead of the page's clock.
      wait_for_real_time(board_.now_ns());
      take_input();
    }
  }

 private:
  // Real time catches up with the simulated time now_ns; input ends the wait early.
  void wait_for_real_time(std::int64_t now_ns) {
    const auto left = start_ + std::chrono::nanoseconds(now_ns) - Clock::now();
    if (left > Clock::duration::zero())
      wait_for_input(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }

  void wait_for_input(std::optional<std::chrono::nanoseconds> most) {
    if (!pending_.empty()) {
      input_waiting_ = true;
      return;
    }
    timespec timeout{};
    if (most) {
      timeout.tv_sec = static_cast<time_t>(most->count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(most->count() % 1'000'000'000);
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&in, 1, most ? &timeout : nullptr, nullptr) > 0) input_waiting_ = true;
  }

  void take_input() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    while (::poll(&in, 1, 0) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        input_open_ = false;
        break;
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      obey(line);
    }
  }

  void obey(const std::string& line) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    if (command == "bytes" && powered_ && !hung_) {
      board_.send(bytes_of(argument));
    } else if (command == "baud") {
      board_.set_host_baud(static_cast<std::uint32_t>(std::stoul(argument)));
    } else if (command == "dtr") {
      const bool dtr = argument == "1";
      if (dtr && !dtr_ && powered_) board_.reset();
      dtr_ = dtr;
    } else if (command == "unplug") {
      powered_ = false;
      board_.clear_line();
      pins_ = 0;
      say("pins 0");
    } else if (command == "plug") {
      // Power comes back: a reset, and the simulated time goes on from the real time.
      powered_ = true;
      board_.reset();
      start_ = Clock::now() - std::chrono::nanoseconds(board_.now_ns());
    } else if (command == "hang") {
      hung_ = true;
    } else if (command == "go") {
      hung_ = false;
      start_ = Clock::now() - std::chrono::nanoseconds(board_.now_ns());
    } else if (command == "flash") {
      const auto image = board_.flash();
      say("flash " + hex_of(std::string(image.begin(), image.end())));
    }
  }

  void report() {
    const std::string output = board_.take_output();
    if (!output.empty()) say("bytes " + hex_of(output));
    const std::uint8_t pins = board_.pins();
    if (pins != pins_) {
      pins_ = pins;
      say("pins " + std::to_string(pins));
    }
  }

  static void say(const std::string& line) { std::cout << line << std::endl; }

  SimulatedBoard board_;
  Clock::time_point start_ = Clock::now();
  std::string pending_;
  bool input_open_ = true;
  bool input_waiting_ = false;
  bool powered_ = true;
  bool hung_ = false;
  bool dtr_ = false;
  std::uint8_t pins_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: serial_bridge BOOT_LOADER_HEX [FIRMWARE_HEX]\n";
    return 2;
  }
  try {
    BoardFlash flash;
    flash.boot_loader_hex = argv[1];
    if (argc == 3) flash.firmware_hex = argv[2];
    Bridge(flash).run();
  } catch (const std::exception& error) {
    std::cerr << "serial_bridge: " << error.what() << '\n';
    return 1;
  }
}
