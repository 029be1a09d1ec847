// Figures of the USB LED module, measured on the simulated board behind a pty (simavr paced to
// real time, the line at 115200 baud): the time from an LED write to the pins and from a key to
// the pins, the chaser's writes a second through the serial output against the on-screen board
// alone, the frames a second that reach the pins, the bytes sent per LED change, and the skew
// between the first and the last of the eight pins; then, given StandardFirmata behind a boot
// loader, the same for Firmata at 57600 baud: key to the pins with both ports set, and the
// chaser's writes a second.
//   serial_bench PELIMORA_BINARY FIRMWARE_ELF [STANDARD_FIRMATA_HEX BOOT_LOADER_HEX]

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "held_run.hpp"
#include "platform/boards/firmata_protocol.hpp"
#include "platform/boards/led_module_protocol.hpp"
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
  leds::SerialReplug replug{.candidates = [] { return std::vector<leds::SerialCandidate>{}; }};
  leds::SerialOutput output(leds::open_serial_board(board.path(), timings, std::nullopt),
                            std::move(replug), timings);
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
  const std::size_t sent = board.received().size();
  std::printf("%-52s %.2f (%zu bytes for %d changes, the probe at start included)\n",
              "bytes sent per LED change", static_cast<double>(sent) / kWrites, sent, kWrites);
}

// Binary numeration: a number typed, then Enter, to the pins showing it.
void key_to_pins(const std::string& binary, const std::string& elf) {
  constexpr int kKeys = 30;
  PtyBoard board(elf);
  HeldRun run(binary, {"--leds", "serial:" + board.path()});
  run.keys("888\n2\n");
  std::vector<double> latencies =
      time_numbers(run, kKeys, [&](std::uint8_t value, Clock::time_point typed) {
        return board.wait_for([&](const auto& samples) {
          return !samples.empty() && samples.back().pins == value && samples.back().at > typed;
        })
                   ? std::optional(ms(board.samples().back().at - typed))
                   : std::nullopt;
      });
  run.keys("\x1b");
  std::sort(latencies.begin(), latencies.end());
  std::printf("%-52s %.2f ms median, %.2f ms worst (%d numbers)\n",
              "key (Enter) to the pins, binary numeration", latencies[kKeys / 2], latencies.back(),
              kKeys);
}

// The cycles between the writes of PORTD and PORTB of each LED write, every value once.
void skew(const std::string& elf) {
  SimulatedBoard board(elf);
  board.run_for(50'000'000);
  std::optional<std::uint64_t> port_d_at;
  std::uint64_t worst = 0;
  board.on_port_write([&](std::uint16_t address, std::uint8_t) {
    if (address == 0x2B) {
      port_d_at = board.cycles();
    } else if (port_d_at) {
      worst = std::max(worst, board.cycles() - *std::exchange(port_d_at, std::nullopt));
    }
  });
  for (int value = 0; value < 256; ++value) {
    const auto frame = boards::led_write_frame(static_cast<std::uint8_t>(value));
    board.send(std::string(frame.begin(), frame.end()));
    board.run_for(1'000'000);
  }
  std::printf("%-52s %.1f ns at worst (%llu cycle at 16 MHz; all 256 values)\n",
              "LED skew, first to last of the eight pins", static_cast<double>(worst) * 62.5,
              static_cast<unsigned long long>(worst));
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
  std::printf("%-52s %.0f a second (the line carries at most %d frames)\n",
              "  frames that reached the pins, serial",
              static_cast<double>(samples.size() - 1) /
                  std::chrono::duration<double>(samples.back().at - samples.front().at).count(),
              115'200 / 10 / 4);
  const std::string sent = board.received();
  std::printf("%-52s %zu bytes in all, the highest 0x%02x\n", "  bytes the program sent the board",
              sent.size(),
              sent.empty()
                  ? 0u
                  : static_cast<unsigned>(static_cast<std::uint8_t>(
                        *std::max_element(sent.begin(), sent.end(), [](char a, char b) {
                          return static_cast<std::uint8_t>(a) < static_cast<std::uint8_t>(b);
                        }))));
}

// StandardFirmata on a simulated Uno: numbers typed in binary numeration, timed from Enter to the
// eight pins showing them (two port messages when both ports change); the chaser at delay 0.
void firmata(const std::string& binary, const BoardFlash& flash) {
  constexpr int kKeys = 30;
  PtyBoard board(flash);
  std::vector<double> latencies;
  {
    HeldRun run(binary, {"--leds", "firmata:" + board.path()});
    run.keys("888\n2\n");
    // Not the program's start, which waits for the firmware's report.
    if (!run.output_holds("Entrez un nombre")) throw std::runtime_error("no numeration prompt");
    latencies = time_numbers(run, kKeys, [&](std::uint8_t value, Clock::time_point typed) {
      return board.wait_for_levels([&](const auto& levels) {
        return !levels.empty() && levels.back().pins == value && levels.back().at > typed;
      })
                 ? std::optional(ms(board.levels().back().at - typed))
                 : std::nullopt;
    });
    run.keys("\x1b");
  }
  // The LEDs go off between two numbers: a value lit on both ports changes both.
  std::vector<double> both_ports;
  for (int i = 1; i <= kKeys; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 37 % 255 + 1);
    if ((value & 0x3F) != 0 && (value & 0xC0) != 0)
      both_ports.push_back(latencies[static_cast<std::size_t>(i - 1)]);
  }
  std::sort(latencies.begin(), latencies.end());
  std::sort(both_ports.begin(), both_ports.end());
  std::printf("%-52s %.2f ms median, %.2f ms worst (%zu numbers; goal: within 1.5 ms)\n",
              "Firmata: key (Enter) to the pins, both ports set", both_ports[both_ports.size() / 2],
              both_ports.back(), both_ports.size());
  std::printf("%-52s %.2f ms median, %.2f ms worst (%d numbers)\n",
              "Firmata: key (Enter) to the pins, any number", latencies[kKeys / 2],
              latencies.back(), kKeys);
  std::vector<double> alone_runs, firmata_runs;
  for (int run = 0; run < 3; ++run) {
    alone_runs.push_back(chaser_writes_per_second(binary, "board"));
    firmata_runs.push_back(chaser_writes_per_second(binary, "firmata:" + board.path()));
  }
  std::sort(alone_runs.begin(), alone_runs.end());
  std::sort(firmata_runs.begin(), firmata_runs.end());
  std::printf("%-52s %.0f against %.0f alone (%+.1f %%; goal: within 5 %%)\n",
              "Firmata: chaser at delay 0, LED writes a second", firmata_runs[1], alone_runs[1],
              100 * (firmata_runs[1] - alone_runs[1]) / alone_runs[1]);
}

}  // namespace
}  // namespace pelimora::serial_test

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr,
                 "usage: serial_bench PELIMORA_BINARY FIRMWARE_ELF "
                 "[STANDARD_FIRMATA_HEX BOOT_LOADER_HEX]\n");
    return 2;
  }
  try {
    pelimora::serial_test::skew(argv[2]);
    pelimora::serial_test::write_to_pins(argv[2]);
    pelimora::serial_test::key_to_pins(argv[1], argv[2]);
    pelimora::serial_test::chaser(argv[1], argv[2]);
    if (argc == 5) {
      pelimora::serial_test::firmata(argv[1], {.boot_loader_hex = argv[4],
                                               .firmware_hex = argv[3],
                                               .baud = pelimora::boards::kFirmataBaud,
                                               .boot_section_bytes = 512});
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "serial_bench: %s\n", error.what());
    return 1;
  }
}
