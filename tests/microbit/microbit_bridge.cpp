// A micro:bit in QEMU (qemu_microbit.hpp) whose serial line is this program's standard input and
// output, for the page's tests: the test's stand-in for the browser's serial ports carries the
// page's bytes here, as tests/serial/serial_bridge does for the simulated Arduino.
//
//   microbit_bridge FIRMWARE [raw]     (raw: FIRMWARE is an image of the flash from address 0)
//
// Lines in:  "bytes HEX" (the host sends), "unplug", "plug" (the board loses power and gets it
//            back: QEMU starts afresh); others ("dtr 0|1") change nothing, as on a micro:bit.
// Lines out: "bytes HEX" (the board sends), "pixels N" (the display changed: bit 5y+x for the
//            pixel (x, y)). It ends at the end of its input.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "../serial/hex_text.hpp"
#include "qemu_microbit.hpp"

namespace {

using pelimora::microbit_test::Pixels;
using pelimora::microbit_test::QemuMicrobit;
using pelimora::serial_test::bytes_of;
using pelimora::serial_test::hex_of;

long mask_of(const Pixels& pixels) {
  long mask = 0;
  for (std::size_t y = 0; y < 5; ++y) {
    for (std::size_t x = 0; x < 5; ++x) {
      if (pixels[y][x]) mask |= 1L << (5 * y + x);
    }
  }
  return mask;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: microbit_bridge FIRMWARE [raw]\n";
    return 2;
  }
  const std::string firmware = argv[1];
  const bool raw = argc > 2 && std::string(argv[2]) == "raw";
  auto board = std::make_unique<QemuMicrobit>(firmware, raw);
  std::size_t told = 0;
  long pixels = -1;
  std::string input;
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 10) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;
      input.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = input.find('\n')) != std::string::npos;
           input.erase(0, end + 1)) {
        const std::string line = input.substr(0, end);
        if (line.starts_with("bytes ") && board) board->type(bytes_of(line.substr(6)));
        if (line == "unplug") board.reset();
        if (line == "plug" && !board) {
          board = std::make_unique<QemuMicrobit>(firmware, raw);
          told = 0;
        }
      }
    }
    if (!board) continue;
    const std::string output = board->output();
    if (output.size() > told) {
      std::cout << "bytes " << hex_of(output.substr(told)) << '\n' << std::flush;
      told = output.size();
    }
    if (const long now = mask_of(board->pixels()); now != pixels) {
      pixels = now;
      std::cout << "pixels " << pixels << '\n' << std::flush;
    }
  }
}
