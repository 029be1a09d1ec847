// The firmware as a real board has it: behind the boot loader that the board came with, which
// each reset starts and which hands over to the firmware, and resets at random points of a host's
// stream. A board refuses the images that a programmer would refuse.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "boot_loaders.hpp"
#include "hex_file.hpp"
#include "platform/boards/led_module_link.hpp"
#include "platform/boards/led_module_protocol.hpp"
#include "random_resets.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {
namespace {

using ::testing::HasSubstr;

constexpr std::int64_t kMs = 1'000'000;

std::string frame_of(std::uint8_t value) {
  const boards::LedModuleFrame frame = boards::led_write_frame(value);
  return std::string(frame.begin(), frame.end());
}

bool said_hello(const std::string& sent) {
  const std::size_t hello = sent.find("pelimora-leds 2 ");
  return hello != std::string::npos && sent.find('\n', hello) != std::string::npos;
}

// Runs until the firmware's hello, then 100 ms more: the hand-over that came before it went to
// 0x0000 with the watchdog off, and the board did not reset itself after it.
void expect_a_clean_start(SimulatedBoard& board) {
  std::string output;
  const std::size_t hand_overs = board.hand_overs().size();
  ASSERT_TRUE(
      board.run_until([&] { return said_hello(output += board.take_output()); }, 3000 * kMs))
      << output;
  ASSERT_GT(board.hand_overs().size(), hand_overs);
  const HandOver& hand_over = board.hand_overs().back();
  EXPECT_EQ(hand_over.address, 0u);
  EXPECT_FALSE(hand_over.watchdog_on);
  const std::size_t own_resets = board.own_resets_ns().size();
  board.run_for(100 * kMs);
  EXPECT_EQ(board.own_resets_ns().size(), own_resets) << "the board reset itself after the hello";
}

class BehindBootLoader : public ::testing::TestWithParam<BootLoader> {
 protected:
  void SetUp() override {
    if (!std::ifstream(GetParam().hex)) GTEST_SKIP() << missing(GetParam());
  }
  // The host is our firmware's, at its speed: a boot loader at another speed hears it garbled.
  BoardFlash flash() const {
    BoardFlash flash = flash_of(GetParam(), PELIMORA_LED_FIRMWARE_HEX);
    flash.baud = kFirmwareBaud;
    return flash;
  }
};

TEST_P(BehindBootLoader, EachResetStartsTheBootLoaderWhichHandsOverToTheFirmware) {
  SimulatedBoard board(flash());
  const std::uint32_t boot_section = 32768 - GetParam().boot_section_bytes;
  EXPECT_EQ(board.reset_address(), boot_section);
  EXPECT_EQ(board.pc(), boot_section);
  const std::vector<std::uint8_t> flashed = board.flash();
  ASSERT_EQ(flashed.size(), 32768u);
  EXPECT_NE(flashed[0], 0xFF) << "the firmware's vectors at 0";
  EXPECT_NE(flashed[boot_section], 0xFF) << "the boot loader";
  // Power-on, then the host's resets (the boot loaders hand over at once, or after their wait).
  expect_a_clean_start(board);
  for (int round = 0; round < 2; ++round) {
    board.reset();
    EXPECT_EQ(board.pc(), boot_section);
    expect_a_clean_start(board);
  }
  EXPECT_EQ(board.flash(), flashed);
}

TEST_P(BehindBootLoader, TheBootLoaderAnswersTheProgrammersSyncAfterAReset) {
  SimulatedBoard board(flash_of(GetParam(), PELIMORA_LED_FIRMWARE_HEX));
  board.reset();
  // Once it has blinked D13, as a programmer's retries find it.
  board.run_for(GetParam().listening_after_ms * kMs);
  board.send("0 ");  // STK_GET_SYNC, CRC_EOP
  std::string output;
  board.run_until([&] { return (output += board.take_output()).size() >= 2; }, 10 * kMs);
  EXPECT_EQ(output, "\x14\x10");  // STK_INSYNC, STK_OK
}

// Our firmware behind the boot loader, reset at random points of a host's stream: the boot loader
// takes none of the bytes for a command, the flash stays as it was, and the firmware starts
// cleanly and shows the next value.
RandomResets our_firmware_behind(const BoardFlash& flash) {
  RandomResets run;
  run.flash = flash;
  run.said_hello = said_hello;
  run.check_application = [](SimulatedBoard& board, std::mt19937& random) -> std::string {
    const auto next = static_cast<std::uint8_t>(random());
    board.take_output();
    board.send(frame_of(next));
    std::string reply;
    if (!board.run_until([&] { return (reply += board.take_output()).ends_with('\x06'); },
                         10 * kMs)) {
      return "an LED write had no ACK: " + ::testing::PrintToString(reply);
    }
    if (board.pins() != next) {
      return "the pins show " + std::to_string(board.pins()) + ", not " + std::to_string(next);
    }
    return "";
  };
  // Each reset costs a boot loader's wait: 100 points here, PELIMORA_RESETS=1000 for more.
  run.resets = reset_count(100);
  run.seed = reset_seed(20260101);
  return run;
}

// Random frames as fast as the line goes, now and then a pause (a boot loader may listen to
// silence).
TEST_P(BehindBootLoader, ResetsAtRandomPointsOfAStreamNeverChangeTheFlash) {
  RandomResets run = our_firmware_behind(flash());
  run.next_bytes = [pause = 0](std::mt19937& random, SimulatedBoard&) mutable -> std::string {
    if (pause > 0) {
      --pause;
      return "";
    }
    if (random() % 64 == 0) pause = static_cast<int>(random() % 300);
    return frame_of(static_cast<std::uint8_t>(random()));
  };
  EXPECT_TRUE(survives_random_resets(run));
}

// The host's own link, as for a device the user named, asked for a new value each millisecond:
// its probes, its frames sent again after each hello, its waits for acknowledgements.
TEST_P(BehindBootLoader, ResetsAtRandomPointsOfTheHostsOwnStreamNeverChangeTheFlash) {
  RandomResets run = our_firmware_behind(flash());
  LinkHost host([](ByteSink& line, std::int64_t now_ns) {
    boards::LedModuleLink::Options options;
    options.probe_before_hello = true;
    return std::make_unique<boards::LedModuleLink>(line, options, now_ns);
  });
  host.drive(run);
  // The firmware starts once the boot loader has handed over, about 1.4 s after a reset (the
  // probes before a hello come two seconds apart): gaps from a millisecond up, so that a fifth of
  // the resets fall in it.
  run.shortest_gap_ns = kMs;
  run.longest_gap_ns = 8'000 * kMs;
  run.resets = reset_count(24);
  run.seed = reset_seed(20261231);
  EXPECT_TRUE(survives_random_resets(run));
}

INSTANTIATE_TEST_SUITE_P(Boards, BehindBootLoader, ::testing::ValuesIn(kBootLoaders),
                         [](const auto& test) { return std::string(test.param.name); });

// A boot loader that hands over with the watchdog on (at its shortest, 16 ms), as Debian's
// prebuilt optiboot would where its last bytes are lost: the firmware switches it off before its
// hello, and the board does not reset under it.
TEST(FirmwareStart, SwitchesOffAWatchdogThatTheBootLoaderLeftOn) {
  const HexFile boot_loader(0x7E00, {
                                        0x88, 0xE1, 0x80, 0x93, 0x60, 0x00,  // WDTCSR = WDCE | WDE
                                        0x88, 0xE0, 0x80, 0x93, 0x60, 0x00,  // WDTCSR = WDE (16 ms)
                                        0x0C, 0x94, 0x00, 0x00,              // jmp 0
                                    });
  SimulatedBoard board(BoardFlash{boot_loader.path(), PELIMORA_LED_FIRMWARE_HEX});
  std::string output;
  ASSERT_TRUE(board.run_until([&] { return said_hello(output += board.take_output()); }, 100 * kMs))
      << output;
  ASSERT_EQ(board.hand_overs().size(), 1u);
  EXPECT_TRUE(board.hand_overs()[0].watchdog_on);
  board.run_for(1000 * kMs);
  EXPECT_TRUE(board.own_resets_ns().empty()) << "the watchdog reset the firmware";
}

// What a programmer refuses to write, the board refuses to load, saying which bytes.
struct Refused {
  const char* name;
  std::string boot_loader_hex;
  std::uint32_t boot_section_bytes;
  std::vector<std::uint8_t> firmware;  // from firmware_at
  std::uint32_t firmware_at;
  const char* says;
};

class RefusedImage : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedImage, IsNotLoadedAndTheErrorSaysWhichBytes) {
  const Refused& test = GetParam();
  if (!std::ifstream(test.boot_loader_hex)) GTEST_SKIP() << test.boot_loader_hex << " is missing";
  const HexFile firmware(test.firmware_at, test.firmware);
  try {
    SimulatedBoard board(BoardFlash{test.boot_loader_hex,
                                    test.firmware.empty() ? "" : firmware.path(), kFirmwareBaud,
                                    test.boot_section_bytes});
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr(test.says));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImage,
    ::testing::Values(
        Refused{"DebiansPrebuiltOptiboot",
                kPrebuiltOptiboot,
                512,
                {},
                0,
                "optiboot_atmega328.hex: 20 bytes past the end of the 32 KiB flash, from 0x8000 "
                "to 0x8013"},
        Refused{"ABootLoaderLargerThanItsSection",
                kAtmegaBoot.hex,
                512,
                {},
                0,
                "ATmegaBOOT_168_atmega328.hex: 1480 bytes outside the 512-byte boot section "
                "(0x7E00 to 0x7FFF), from 0x7800 to 0x7DC7"},
        Refused{"AFirmwareOverTheBootLoader", kOptiboot.hex, 512,
                std::vector<std::uint8_t>(32, 0x00), 0x7DF0,
                ".hex: 16 bytes in the 512-byte boot section (0x7E00 to 0x7FFF), from 0x7E00 to "
                "0x7E0F"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pelimora::serial_test
