// The firmware as a real board has it: behind the boot loader that the board came with, which
// each reset starts and which hands over to the firmware.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "simulated_board.hpp"

namespace pelimora::serial_test {
namespace {

constexpr std::int64_t kMs = 1'000'000;

struct BootLoader {
  const char* name;
  const char* hex;
  std::uint32_t baud;
  std::uint32_t address;
  std::int64_t listening_after_ms;  // after a reset: its blinks of D13 are over
};

const BootLoader kBootLoaders[] = {
    {"optiboot", PELIMORA_BOOT_LOADERS "/optiboot/optiboot_atmega328.hex", 115'200, 0x7E00, 400},
    {"ATmegaBOOT", PELIMORA_BOOT_LOADERS "/atmega/ATmegaBOOT_168_atmega328.hex", 57'600, 0x7800,
     200},
};

class BehindBootLoader : public ::testing::TestWithParam<BootLoader> {
 protected:
  void SetUp() override {
    if (!std::ifstream(GetParam().hex)) GTEST_SKIP() << GetParam().hex << " (arduino-core-avr)";
  }
  BoardFlash flash() const { return {GetParam().hex, PELIMORA_LED_FIRMWARE_HEX, GetParam().baud}; }
};

TEST_P(BehindBootLoader, EachResetStartsTheBootLoaderWhichHandsOverToTheFirmware) {
  SimulatedBoard board(flash());
  EXPECT_EQ(board.reset_address(), GetParam().address);
  EXPECT_EQ(board.pc(), GetParam().address);
  const std::vector<std::uint8_t> flashed = board.flash();
  ASSERT_EQ(flashed.size(), 32768u);
  EXPECT_NE(flashed[0], 0xFF) << "the firmware's vectors at 0";
  EXPECT_NE(flashed[GetParam().address], 0xFF) << "the boot loader";

  std::string output;
  const auto hello = [&] { return (output += board.take_output()).ends_with('\n'); };
  // Power-on: the boot loaders hand over at once, or after their wait.
  ASSERT_TRUE(board.run_until(hello, 3000 * kMs)) << output;
  EXPECT_TRUE(output.starts_with("pelimora-leds ")) << output;
  for (int round = 0; round < 2; ++round) {
    output.clear();
    board.reset();
    EXPECT_EQ(board.pc(), GetParam().address);
    ASSERT_TRUE(board.run_until(hello, 3000 * kMs)) << output;
    EXPECT_TRUE(output.starts_with("pelimora-leds ")) << output;
  }
  EXPECT_EQ(board.flash(), flashed);
}

TEST_P(BehindBootLoader, TheBootLoaderAnswersTheProgrammersSyncAfterAReset) {
  SimulatedBoard board(flash());
  board.reset();
  // Once it has blinked D13, as a programmer's retries find it.
  board.run_for(GetParam().listening_after_ms * kMs);
  board.send("0 ");  // STK_GET_SYNC, CRC_EOP
  std::string output;
  board.run_until([&] { return (output += board.take_output()).size() >= 2; }, 10 * kMs);
  EXPECT_EQ(output, "\x14\x10");  // STK_INSYNC, STK_OK
}

INSTANTIATE_TEST_SUITE_P(Boards, BehindBootLoader, ::testing::ValuesIn(kBootLoaders),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pelimora::serial_test
