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
#include <random>
#include <string>
#include <vector>

#include "simulated_board.hpp"

namespace pelimora::serial_test {

struct RandomResets {
  BoardFlash flash;
  // The host's next bytes (a frame, a message); empty for a millisecond's pause.
  std::function<std::string(std::mt19937&)> next_bytes;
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
};

// The number of resets (PELIMORA_RESETS, default `fallback`) and the seed (PELIMORA_RESET_SEED,
// default `fallback`) from the environment, for longer runs and other draws.
int reset_count(int fallback);
std::uint32_t reset_seed(std::uint32_t fallback);

// Runs the board through the resets; prints the seed and where the resets fell.
::testing::AssertionResult survives_random_resets(const RandomResets& run);

}  // namespace pelimora::serial_test
