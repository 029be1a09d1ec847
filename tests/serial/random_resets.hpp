#pragma once
// A board behind its boot loader, a host that streams to it, and resets at random points of the
// stream: inside the boot loader's window (while it blinks, while it listens, between and inside
// bytes) as well as in the running application. Made for any boot loader and any application:
// the host's stream, the application's start-up message and what the flash must keep are given.
//
// At each hand-over the application must be entered at 0x0000 with the watchdog off, and the
// board must not reset itself in the 100 ms after the application's start-up message; a crashed
// CPU ends the run at once. A failure names the reset, the seed and how the flash differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/boards/byte_link.hpp"
#include "platform/boards/led_board_link.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {

struct RandomResets {
  BoardFlash flash;
  // The host's next bytes (a frame, a message); empty for a millisecond's pause. The board is
  // there for its time and the host's speed (set_host_baud).
  std::function<std::string(std::mt19937&, SimulatedBoard&)> next_bytes;
  // What the board sent, as the host read it, for a host that answers (none: one that does not).
  std::function<void(const std::string&, SimulatedBoard&)> hears;
  // Whether what the board sent since a hand-over holds the application's start-up message.
  std::function<bool(const std::string&)> said_hello;
  // Whether the flash after a reset is as it must be, given the flash at the start.
  std::function<bool(const Flash& before, const Flash& now)> flash_kept =
      [](const Flash& before, const Flash& now) { return before == now; };
  // Run after every tenth reset and the last, once the application has said hello and the line
  // has been quiet for 10 ms: empty when the application works, else what went wrong.
  std::function<std::string(SimulatedBoard&, std::mt19937&)> check_application;
  int resets = 100;
  std::uint32_t seed = 20260101;
  // How long after a reset the application's start-up message may come (StandardFirmata blinks
  // its version for about two seconds first).
  std::int64_t hello_within_ns = 3'000'000'000;
  // The gaps between resets are drawn evenly on a log scale from 10 µs (a few bits of a byte) to
  // this: past any boot loader's window (optiboot blinks for 375 ms, then listens for a second),
  // longer where the host is slow to wake the firmware.
  std::int64_t longest_gap_ns = 2'000'000'000;
  // The shortest gap: longer for an application that starts late (a fifth of the resets must
  // fall in it).
  std::int64_t shortest_gap_ns = 10'000;
};

// The number of resets (PELIMORA_RESETS, default `fallback`) and the seed (PELIMORA_RESET_SEED,
// default `fallback`) from the environment, for longer runs and other draws.
int reset_count(int fallback);
std::uint32_t reset_seed(std::uint32_t fallback);

// A gap between two resets, drawn evenly on a log scale from shortest_ns to longest_ns, so that
// resets fall within a byte as often as in a boot loader's window or in the application.
std::int64_t random_gap_ns(std::mt19937& random, std::int64_t shortest_ns, std::int64_t longest_ns);

// Runs the board through the resets; prints the seed and where the resets fell.
::testing::AssertionResult survives_random_resets(const RandomResets& run);

// A host's own link (the LED module's, Firmata's) as the stream: asked to show a random value at
// each call, at the board's time and at the link's speed, and told what the board sends, so that
// the bytes and their timing are the host's own.
class LinkHost final : public ByteSink {
 public:
  using MakeLink =
      std::function<std::unique_ptr<boards::LedBoardLink>(ByteSink&, std::int64_t now_ns)>;
  explicit LinkHost(MakeLink make) : make_(std::move(make)) {}
  // Sets the run's stream to this host; it must outlive the run.
  void drive(RandomResets& run);
  void send(std::span<const std::uint8_t> bytes) override {
    sent_.append(bytes.begin(), bytes.end());
  }

 private:
  MakeLink make_;
  std::unique_ptr<boards::LedBoardLink> link_;
  std::string sent_;
};

}  // namespace pelimora::serial_test
