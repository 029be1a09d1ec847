// Figures of the micro:bit with MicroPython, measured on Debian's MicroPython in QEMU's microbit
// machine behind a pty: the time from a key to the pixels lit, and the chaser's writes a second
// through the micro:bit against the on-screen board alone. QEMU's guest runs at its own pace
// (-icount), not the nRF51's 16 MHz: the figures are the host's and the line's, with the
// guest's share as QEMU runs it.
//   microbit_bench PELIMORA_BINARY MICROPYTHON_HEX

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../serial/held_run.hpp"
#include "qemu_microbit.hpp"

namespace pelimora::microbit_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using serial_test::HeldRun;

double ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Binary numeration: a number typed, then Enter, to the display showing it.
void key_to_pixels(const std::string& binary, const std::string& firmware) {
  constexpr int kKeys = 20;
  QemuMicrobit board(firmware);
  HeldRun run(binary, {"--leds", "microbit:" + board.path()});
  run.keys("888\n2\n");
  std::vector<double> latencies =
      serial_test::time_numbers(run, kKeys, [&](std::uint8_t value, Clock::time_point typed) {
        return board.wait_for_pixels([&](const Pixels& p) { return p == byte_on_display(value); })
                   ? std::optional(ms(Clock::now() - typed))
                   : std::nullopt;
      });
  run.end_keys();
  // The first number is told apart: MicroPython's first use of the display after the program
  // started takes longer in QEMU.
  const double first = latencies.front();
  latencies.erase(latencies.begin());
  std::sort(latencies.begin(), latencies.end());
  std::printf(
      "%-52s %.2f ms median, %.2f ms worst (%d numbers after the first; goal: within "
      "30 ms)\n",
      "key (Enter) to the pixels lit, binary numeration", latencies[latencies.size() / 2],
      latencies.back(), kKeys - 1);
  std::printf("%-52s %.2f ms\n", "  the first number after the start", first);
}

// The median of three runs, taken in turns with the board alone's, against the machine's drift.
void chaser(const std::string& binary, const std::string& firmware) {
  QemuMicrobit board(firmware);
  std::vector<double> alone_runs, microbit_runs;
  for (int run = 0; run < 3; ++run) {
    alone_runs.push_back(serial_test::chaser_writes_per_second(binary, "board"));
    microbit_runs.push_back(
        serial_test::chaser_writes_per_second(binary, "microbit:" + board.path()));
  }
  std::sort(alone_runs.begin(), alone_runs.end());
  std::sort(microbit_runs.begin(), microbit_runs.end());
  const double alone = alone_runs[1];
  const double microbit = microbit_runs[1];
  std::printf("%-52s %.0f (median of 3, piped input)\n",
              "chaser at delay 0, LED writes a second, board alone", alone);
  std::printf("%-52s %.0f (%+.1f %%; goal: within 5 %%)\n",
              "chaser at delay 0, LED writes a second, micro:bit", microbit,
              100.0 * (microbit - alone) / alone);
}

}  // namespace
}  // namespace pelimora::microbit_test

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: microbit_bench PELIMORA_BINARY MICROPYTHON_HEX\n");
    return 2;
  }
  try {
    pelimora::microbit_test::key_to_pixels(argv[1], argv[2]);
    pelimora::microbit_test::chaser(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "microbit_bench: %s\n", error.what());
    return 1;
  }
}
