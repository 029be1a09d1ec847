// pelimora-flash-leds end to end: the real command on a simulated Uno behind optiboot at 115200
// baud and an older Nano behind ATmegaBOOT at 57600, reached through a pseudo-terminal whose
// opening resets the board as DTR does, paced to real time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "boot_loaders.hpp"
#include "pty_board.hpp"

namespace pelimora::serial_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

struct Case {
  BootLoader boot_loader;
  const char* firmware_hex;  // empty: an erased board
  const char* options;
};

void PrintTo(const Case& test, std::ostream* out) {
  *out << test.boot_loader.name
       << (*test.firmware_hex == '\0' ? ", erased" : ", with the firmware");
}

// Erased boards, and ones that have the firmware already (flashed again).
class FlashLedsEndToEnd : public ::testing::TestWithParam<Case> {};

// The command's output and exit status, run on the board.
std::pair<std::string, int> flash_leds_on(PtyBoard& board, const std::string& options) {
  const std::string command =
      std::string(PELIMORA_FLASH_LEDS) + options + " " + board.path() + " 2>&1";
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return {"cannot run " + command, -1};
  std::string text;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), output) != nullptr) text += buffer.data();
  const int status = ::pclose(output);
  return {text, WEXITSTATUS(status)};
}

TEST_P(FlashLedsEndToEnd, ABoardGetsTheFirmwareAndSaysItIsReady) {
  const BootLoader& boot_loader = GetParam().boot_loader;
  if (!std::ifstream(boot_loader.hex)) GTEST_SKIP() << missing(boot_loader);
  // The command waits for the board as long as a real one takes: a failed run on which the
  // simulated board fell behind real time (a loaded machine) proves nothing, and goes again.
  std::optional<PtyBoard> board;
  std::string text;
  int status = 0;
  for (int run = 1; run <= 3; ++run) {
    board.emplace(flash_of(boot_loader, GetParam().firmware_hex));
    std::tie(text, status) = flash_leds_on(*board, GetParam().options);
    if (status == 0 || board->worst_lag() < std::chrono::milliseconds(500)) break;
  }
  EXPECT_EQ(status, 0) << text << "(the board was at worst " << board->worst_lag().count() / 1000000
                       << " ms behind real time)";
  // The command tries 115200 baud first: ATmegaBOOT hears that as noise, and soon starts what
  // the flash holds.
  EXPECT_THAT(text, HasSubstr("at " + std::to_string(boot_loader.baud) + " baud\nWriting "));
  EXPECT_THAT(text, HasSubstr("\nVerifying "));
  EXPECT_THAT(text, ContainsRegex("\nLED module ready: firmware [0-9]+, protocol 2\n$"));
  board->unplug();
  EXPECT_EQ(board->failure(), "");
  const SimulatedBoard& simulated = board->simulated();
  ASSERT_FALSE(simulated.hand_overs().empty());
  EXPECT_EQ(simulated.hand_overs().back().address, 0u);
  EXPECT_FALSE(simulated.hand_overs().back().watchdog_on);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, FlashLedsEndToEnd,
    // A pty carries no DTR pulse, which resets a real board before the
    // second speed: the board with the firmware is flashed at its speed.
    ::testing::Values(Case{kOptiboot, "", ""}, Case{kOptiboot, PELIMORA_LED_FIRMWARE_HEX, ""},
                      Case{kAtmegaBoot, "", ""},
                      Case{kAtmegaBoot, PELIMORA_LED_FIRMWARE_HEX, " --baud 57600"}),
    [](const auto& test) {
      return std::string(test.param.boot_loader.name) +
             (*test.param.firmware_hex == '\0' ? "Erased" : "WithTheFirmware");
    });

}  // namespace
}  // namespace pelimora::serial_test
