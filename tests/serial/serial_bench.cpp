// Figures of the USB LED module, measured on the simulated board behind a pty (simavr paced to
// real time, the line at 115200 baud): the time from an LED write to the pins, and the chaser's
// writes a second through the serial output against the on-screen board alone.
//   serial_bench PELIMORA_BINARY FIRMWARE_ELF

#include <algorithm>
#include <cstdio>
#include <vector>

#include "held_run.hpp"
#include "platform/leds/serial_output.hpp"
#include "platform/leds/serial_port.hpp"
#include "pty_board.hpp"

namespace pelimora::serial_test {
namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// LED writes one at a time, each once the one before has reached the pins.
void write_to_pins(const std::string& elf) {
  constexpr int kWrites = 300;
  PtyBoard board(elf);
  const leds::SerialTimings timings;
  leds::SerialOutput output(leds::open_serial_board(board.path(), timings), timings);
  std::vector<double> latencies;
  for (int i = 1; i <= kWrites; ++i) {
    // Each byte differs from the one before: an unchanged byte is not sent again.
    const auto value = static_cast<std::uint8_t>(i * 37);
    const auto written = Clock::now();
    output.write(888, value);
    if (!board.wait_for([&](const auto& samples) {
          return samples.size() >= std::size_t(i) && samples.back().pins == value;
        }))
      throw std::runtime_error("an LED write never reached the pins");
    latencies.push_back(ms(board.samples().back().at - written));
    // A pause between writes, so that each finds the line idle.
    std::this_thread::sleep_for(2ms + std::chrono::microseconds(i * 37 % 1000));
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("%-52s %.2f ms median, %.2f ms worst (%d writes)\n",
              "LED write to the pins (simulated board, 115200 baud)", latencies[kWrites / 2],
              latencies.back(), kWrites);
  std::printf("%-52s yes: the simulation waits for real time; at worst %.2f ms behind it\n",
              "  simulator paced to real time", ms(board.worst_lag()));
}

// The chaser at delay 0 for a second and a half; its writes a second from the LED log.
double chaser_writes_per_second(const std::string& binary, const std::string& leds) {
  const std::string log = temporary("bench_leds.txt");
  std::remove(log.c_str());
  {
    HeldRun run(binary, {"--leds", leds, "--led-log", log});
    run.keys("888\n4\n0\n");
    std::this_thread::sleep_for(1500ms);
    run.keys("x7\n");
    if (run.status() != 0) throw std::runtime_error("the chaser run failed: " + run.output());
  }
  const std::vector<LogLine> lines = log_lines(log);
  std::remove(log.c_str());
  if (lines.size() < 3) throw std::runtime_error("the chaser wrote nothing");
  return static_cast<double>(lines.size() - 2) /
         (lines[lines.size() - 2].seconds - lines[0].seconds);
}

// The median of three runs, taken in turns with the other output's, against the machine's drift.
void chaser(const std::string& binary, const std::string& elf) {
  PtyBoard board(elf);
  std::vector<double> alone_runs, serial_runs;
  for (int run = 0; run < 3; ++run) {
    alone_runs.push_back(chaser_writes_per_second(binary, "board"));
    serial_runs.push_back(chaser_writes_per_second(binary, "serial:" + board.path()));
  }
  std::sort(alone_runs.begin(), alone_runs.end());
  std::sort(serial_runs.begin(), serial_runs.end());
  const double alone = alone_runs[1];
  const double serial = serial_runs[1];
  std::printf("%-52s %.0f (median of 3, piped input)\n",
              "chaser at delay 0, LED writes a second, board alone", alone);
  std::printf("%-52s %.0f (%+.1f %%; goal: within 10 %%)\n",
              "chaser at delay 0, LED writes a second, serial", serial,
              100 * (serial - alone) / alone);
  const auto samples = board.samples();
  std::printf("%-52s %.0f a second (the line carries at most %d)\n",
              "  LED writes that reached the pins",
              static_cast<double>(samples.size() - 1) /
                  std::chrono::duration<double>(samples.back().at - samples.front().at).count(),
              115'200 / 10 / 3);
}

}  // namespace
}  // namespace pelimora::serial_test

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: serial_bench PELIMORA_BINARY FIRMWARE_ELF\n");
    return 2;
  }
  try {
    pelimora::serial_test::write_to_pins(argv[2]);
    pelimora::serial_test::chaser(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "serial_bench: %s\n", error.what());
    return 1;
  }
}
