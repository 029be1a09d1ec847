// pelimora-flash-leds end to end: the real command on a simulated Uno behind optiboot at 115200
// baud and an older Nano behind ATmegaBOOT at 57600, reached through a pseudo-terminal whose
// opening resets the board as DTR does, paced to real time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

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

TEST_P(FlashLedsEndToEnd, ABoardGetsTheFirmwareAndSaysItIsReady) {
  const BootLoader& boot_loader = GetParam().boot_loader;
  if (!std::ifstream(boot_loader.hex)) GTEST_SKIP() << missing(boot_loader);
  PtyBoard board(flash_of(boot_loader, GetParam().firmware_hex));
  const std::string command =
      std::string(PELIMORA_FLASH_LEDS) + GetParam().options + " " + board.path() + " 2>&1";
  FILE* output = ::popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string text;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), output) != nullptr) text += buffer.data();
  const int status = ::pclose(output);
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  // The command tries 115200 baud first: ATmegaBOOT hears that as noise, and soon starts what
  // the flash holds.
  EXPECT_THAT(text, HasSubstr("at " + std::to_string(boot_loader.baud) + " baud\nWriting "));
  EXPECT_THAT(text, HasSubstr("\nVerifying "));
  EXPECT_THAT(text, ContainsRegex("\nLED module ready: firmware [0-9]+, protocol 2\n$"));
  board.unplug();
  EXPECT_EQ(board.failure(), "");
  const SimulatedBoard& simulated = board.simulated();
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
