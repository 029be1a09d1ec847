// The program driving StandardFirmata (fetched by the test set-up) on a simulated Uno behind its
// boot loader, through a pty: the notice names the firmware, binary numeration and the chaser
// reach pins D2 to D9, and leaving turns the LEDs off; auto tells StandardFirmata from our
// firmware by what each board says.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "../platform/tmux_terminal.hpp"
#include "boot_loaders.hpp"
#include "held_run.hpp"
#include "platform/boards/firmata_protocol.hpp"
#include "platform/leds/ppdev_output.hpp"
#include "platform/leds/serial_fallback_output.hpp"
#include "pty_board.hpp"
#include "standard_firmata.hpp"

namespace pelimora::serial_test {
namespace {

using namespace std::chrono_literals;

// An Uno with StandardFirmata behind its optiboot.
BoardFlash firmata_uno() {
  return flash_of(kOptiboot, PELIMORA_STANDARD_FIRMATA_HEX);
}

class FirmataEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = missing_standard_firmata(); !why.empty()) GTEST_SKIP() << why;
    if (!std::ifstream(kOptiboot.hex)) GTEST_SKIP() << missing(kOptiboot);
  }
};

std::string text(const boards::FirmataBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

auto shows(std::uint8_t value) {
  return [value](const std::vector<PtyBoard::Sample>& levels) {
    return !levels.empty() && levels.back().pins == value;
  };
}

TEST_F(FirmataEndToEnd, NumerationAndTheChaserReachPinsD2ToD9AndLeavingTurnsThemOff) {
  PtyBoard board(firmata_uno());
  const std::string log = temporary("firmata-leds.txt");
  HeldRun run(PELIMORA_BINARY, {"--leds", "firmata:" + board.path(), "--led-log", log});
  run.keys("888\n2\n165\n");
  ASSERT_TRUE(board.wait_for_levels(shows(165))) << run.output();
  EXPECT_TRUE(run.output_holds("pelimora: LED output: StandardFirmata 2.4 on " + board.path()))
      << run.output();
  // The chaser at delay 0: far more writes than the line carries, and the pins follow it. (Keys
  // typed ahead of a wait for a key are dropped, as on the PC.)
  const auto prompts = [&](const std::string& prompt) {
    std::size_t count = 0;
    const std::string output = run.output();
    for (auto at = output.find(prompt); at != std::string::npos; at = output.find(prompt, at + 1))
      ++count;
    return count;
  };
  run.keys("\n");
  ASSERT_TRUE(e2e::eventually([&] { return prompts("Entrez un nombre") >= 2; })) << run.output();
  // 300 ends the activity once it has shown 300 % 256 until a key.
  run.keys("300\n");
  ASSERT_TRUE(board.wait_for_levels(shows(300 % 256))) << run.output();
  run.keys("\n");
  ASSERT_TRUE(e2e::eventually([&] { return prompts("Choix") >= 2; })) << run.output();
  run.keys("4\n0\n");
  ASSERT_TRUE(board.wait_for_levels([](const auto& levels) {
    int single_leds = 0;
    for (const auto& level : levels)
      single_leds += level.pins != 0 && (level.pins & (level.pins - 1)) == 0;
    return single_leds >= 50;
  })) << run.output();
  run.keys("x");
  run.keys("7\n");
  EXPECT_EQ(run.status(), 0) << run.output();
  // Leaving: the LEDs off (and the pins inputs, which read as off).
  EXPECT_TRUE(board.wait_for_levels(shows(0), 5s));
  const std::string sent = board.received();
  for (const char byte : sent) {
    ASSERT_TRUE(byte != '\x64' && byte != '\x30' && byte != '\x20')
        << "a boot loader's page write, sync or end of command";
  }
  // The LEDs off (the port that was lit), then the pins back to inputs.
  const std::string inputs = text(boards::firmata_led_pin_modes(false));
  ASSERT_TRUE(sent.ends_with(inputs));
  const std::string off = sent.substr(sent.size() - inputs.size() - 3, 3);
  EXPECT_TRUE(off == text(boards::firmata_led_port(0, 0)) ||
              off == text(boards::firmata_led_port(1, 0)))
      << ::testing::PrintToString(off);
  std::remove(log.c_str());
}

// Auto mode's parallel-port output where there is no parallel port.
std::unique_ptr<leds::LedOutput> no_parallel_port() {
  return std::make_unique<leds::PpdevOutput>(
      std::map<std::uint16_t, leds::PpdevPort>{},
      std::map<std::uint16_t, std::string>{{888, "no parallel port at 888"}}, true);
}

// What auto takes at its first write among these Unos, once the board has told all it tells
// (StandardFirmata's name follows its report): its description then.
std::string auto_takes(const std::vector<std::string>& paths, const std::string& expected) {
  std::vector<leds::SerialCandidate> unos;
  for (const std::string& path : paths)
    unos.push_back({path, {.kind = leds::BoardKind::Either, .named_by_user = false, .wiring = {}}});
  leds::SerialFallbackOutput output(
      no_parallel_port(), std::move(unos),
      {.candidates = [] { return std::vector<leds::SerialCandidate>{}; }}, leds::SerialTimings{});
  output.write(888, 9);
  e2e::eventually([&] { return output.description() == expected; });
  return output.description();
}

TEST_F(FirmataEndToEnd, AutoTellsStandardFirmataFromOurFirmwareByWhatEachBoardSays) {
  PtyBoard firmata(firmata_uno());
  const std::string firmata_taken = "auto: StandardFirmata 2.4 on " + firmata.path();
  EXPECT_EQ(auto_takes({firmata.path()}, firmata_taken), firmata_taken);
  // It showed the byte, then went off as auto's output closed.
  EXPECT_TRUE(firmata.wait_for_levels(shows(0)));
  const auto levels = firmata.levels();
  EXPECT_TRUE(std::any_of(levels.begin(), levels.end(),
                          [](const PtyBoard::Sample& level) { return level.pins == 9; }));
  PtyBoard ours(flash_of(kOptiboot, PELIMORA_LED_FIRMWARE_HEX));
  const std::string ours_taken = "auto: serial " + ours.path();
  EXPECT_EQ(auto_takes({ours.path()}, ours_taken), ours_taken);
  EXPECT_TRUE(ours.wait_for_levels(shows(9)));
}

}  // namespace
}  // namespace pelimora::serial_test
