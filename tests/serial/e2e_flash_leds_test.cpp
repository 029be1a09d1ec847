// pelimora-flash-leds end to end: the real command on a simulated Uno behind Debian's optiboot,
// reached through a pseudo-terminal whose opening resets the board as DTR does, paced to real
// time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "pty_board.hpp"

namespace pelimora::serial_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

constexpr const char* kOptiboot = PELIMORA_BOOT_LOADERS "/optiboot/optiboot_atmega328.hex";

// An erased board, and one that has the firmware already (flashed again).
class FlashLedsEndToEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(FlashLedsEndToEnd, AnUnoGetsTheFirmwareAndSaysItIsReady) {
  if (!std::ifstream(kOptiboot)) GTEST_SKIP() << kOptiboot << " (arduino-core-avr)";
  PtyBoard board(BoardFlash{kOptiboot, GetParam(), 115'200});
  const std::string command = std::string(PELIMORA_FLASH_LEDS) + " " + board.path() + " 2>&1";
  FILE* output = ::popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string text;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), output) != nullptr) text += buffer.data();
  const int status = ::pclose(output);
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_THAT(text, HasSubstr("at 115200 baud\nWriting "));
  EXPECT_THAT(text, HasSubstr("\nVerifying "));
  EXPECT_THAT(text, ContainsRegex("\nLED module ready: firmware [0-9]+, protocol 2\n$"));
}

INSTANTIATE_TEST_SUITE_P(Boards, FlashLedsEndToEnd,
                         ::testing::Values("", PELIMORA_LED_FIRMWARE_HEX), [](const auto& test) {
                           return std::string(*test.param == '\0' ? "Erased" : "WithTheFirmware");
                         });

}  // namespace
}  // namespace pelimora::serial_test
