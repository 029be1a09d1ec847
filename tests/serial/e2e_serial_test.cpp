// The program driving the simulated LED module through a pty, as it drives a USB board: the
// functional test and the chaser at full speed reach the pins in order and end at the last
// byte written, and a board unplugged mid-run leaves the program going on with the on-screen
// board, on piped input and in a terminal, whose notice follows the board even while the program
// waits for a key.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "../platform/tmux_terminal.hpp"
#include "boot_loaders.hpp"
#include "held_run.hpp"
#include "platform/boards/led_module_protocol.hpp"
#include "pty_board.hpp"
#include "random_resets.hpp"

namespace pelimora::serial_test {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> log_bytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  for (const LogLine& line : log_lines(path)) bytes.push_back(line.byte);
  return bytes;
}

// The levels the pins went through: a frame sent again (its acknowledgement late) changes none.
std::vector<std::uint8_t> pins_of(const std::vector<PtyBoard::Sample>& samples) {
  std::vector<std::uint8_t> pins;
  for (const auto& sample : samples) {
    if (pins.empty() || pins.back() != sample.pins) pins.push_back(sample.pins);
  }
  return pins;
}

// Whether `part` is, in order, a subsequence of `whole`.
bool is_subsequence(const std::vector<std::uint8_t>& part, const std::vector<std::uint8_t>& whole) {
  std::size_t at = 0;
  for (const std::uint8_t byte : part) {
    while (at < whole.size() && whole[at] != byte) ++at;
    if (at++ >= whole.size()) return false;
  }
  return true;
}

auto at_least(std::size_t count) {
  return [count](const std::vector<PtyBoard::Sample>& samples) { return samples.size() >= count; };
}

TEST(SerialEndToEnd, TheFunctionalTestAndTheChaserReachThePinsInOrderEndingAtTheLastByte) {
  PtyBoard board(PELIMORA_LED_FIRMWARE_ELF);
  const std::string log = temporary("leds.txt");
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:" + board.path(), "--led-log", log});
  run.keys("888\n1\n");
  // Seconds apart, both bytes of the functional test reach the board (a frame sent again on a
  // hello changes nothing).
  EXPECT_TRUE(board.wait_for([](const auto& samples) {
    return pins_of(samples) == std::vector<std::uint8_t>{255, 0};
  })) << ::testing::PrintToString(pins_of(board.samples()));

  // The chaser at delay 0 writes far faster than the line carries frames.
  run.keys("4\n0\n");
  ASSERT_TRUE(board.wait_for(at_least(500)));
  run.keys("x");
  run.keys("7\n");
  EXPECT_EQ(run.status(), 0) << run.output();
  const std::vector<std::uint8_t> written = log_bytes(log);
  const std::vector<std::uint8_t> shown = pins_of(board.samples());
  ASSERT_GT(written.size(), shown.size());
  EXPECT_TRUE(is_subsequence(shown, written));
  EXPECT_EQ(shown.back(), written.back()) << "the board ends at the last byte written";
  EXPECT_GT(written.size(), 10 * shown.size()) << "the writes did not wait for the line";
  std::remove(log.c_str());
}

// A device name that stays while boards come and go behind it, as /dev/serial/by-id's names do.
class ByIdName {
 public:
  ByIdName() : path_(temporary("by-id-board")) { std::remove(path_.c_str()); }
  ~ByIdName() { std::remove(path_.c_str()); }
  void plug(const PtyBoard& board) { std::filesystem::create_symlink(board.path(), path_); }
  void unplug(PtyBoard& board) {
    std::remove(path_.c_str());
    board.unplug();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SerialEndToEnd, ABoardPluggedBackShowsTheCurrentLedsAndTheWritesNeverStop) {
  ByIdName name;
  auto board = std::make_unique<PtyBoard>(PELIMORA_LED_FIRMWARE_ELF);
  name.plug(*board);
  const std::string log = temporary("unplugged.txt");
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:" + name.path(), "--led-log", log});
  // Binary numeration: 5 stays on the LEDs until a key.
  run.keys("888\n2\n5\n");
  ASSERT_TRUE(board->wait_for(
      [](const auto& samples) { return !samples.empty() && samples.back().pins == 5; }));
  name.unplug(*board);
  // The key (a line, on piped input) switches the LEDs off, then 6 is shown: written while the
  // board is gone. Keys typed ahead of the wait for a key are dropped, as on the PC.
  run.keys("\n");
  ASSERT_TRUE(e2e::eventually([&] { return log_bytes(log).size() >= 2; }));
  run.keys("6\n");
  ASSERT_TRUE(e2e::eventually([&] {
    const auto written = log_bytes(log);
    return !written.empty() && written.back() == 6;
  })) << run.output();
  // Told on standard error, as there is no board to show it beside (piped input).
  EXPECT_TRUE(run.output_holds("pelimora: LED output: " + name.path() +
                               " hung up (unplugged?); the LEDs are drawn on screen until the "
                               "board is plugged back"))
      << run.output();
  board = std::make_unique<PtyBoard>(PELIMORA_LED_FIRMWARE_ELF);
  const auto plugged = std::chrono::steady_clock::now();
  name.plug(*board);
  // The LEDs of now, with no write since.
  ASSERT_TRUE(board->wait_for(
      [](const auto& samples) { return !samples.empty() && samples.back().pins == 6; }, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - plugged, 2s);
  EXPECT_EQ(log_bytes(log).back(), 6);
  run.keys("\n");
  ASSERT_TRUE(e2e::eventually([&] { return log_bytes(log).back() == 0; }));
  run.keys("300\n");
  ASSERT_TRUE(e2e::eventually([&] { return log_bytes(log).back() == 300 % 256; }));
  run.keys("\n");
  ASSERT_TRUE(e2e::eventually([&] { return log_bytes(log).back() == 0; }));
  run.keys("7\n");
  EXPECT_EQ(run.status(), 0) << run.output();
  std::remove(log.c_str());
}

TEST(SerialEndToEnd, InATerminalTheNoticeSaysWhatIsInUseWhileTheBoardIsGoneAndWhenItIsBack) {
  ByIdName name;
  auto board = std::make_unique<PtyBoard>(PELIMORA_LED_FIRMWARE_ELF);
  name.plug(*board);
  e2e::TmuxTerminal terminal("--leds serial:" + name.path(), 120, 32);
  ASSERT_TRUE(terminal.wait_for_text("LED output: serial " + name.path()));
  ASSERT_TRUE(e2e::reach_menu(terminal));
  ASSERT_TRUE(terminal.enter("4", "temporisation"));
  ASSERT_TRUE(terminal.enter("0", "pour terminer"));
  ASSERT_TRUE(board->wait_for(at_least(50)));
  name.unplug(*board);
  EXPECT_TRUE(terminal.wait_for_text("hung up (unplugged?)"));
  board = std::make_unique<PtyBoard>(PELIMORA_LED_FIRMWARE_ELF);
  name.plug(*board);
  // The chaser runs on, and reaches the board plugged back.
  EXPECT_TRUE(board->wait_for(at_least(50)));
  EXPECT_TRUE(terminal.wait_for(
      [](const std::string& screen) { return screen.find("hung up") == std::string::npos; }));
  EXPECT_NE(terminal.text().find("LED output: serial " + name.path()), std::string::npos);
  terminal.keys("x");
  EXPECT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  EXPECT_TRUE(terminal.enter("7", "[exit 0]"));
}

// At the menu the program waits for a key and writes no LED byte: the notice still follows
// the board, with no key typed.
TEST(SerialEndToEnd, WhileTheProgramWaitsForAKeyTheNoticeFollowsTheBoardGoneAndBack) {
  ByIdName name;
  auto board = std::make_unique<PtyBoard>(PELIMORA_LED_FIRMWARE_ELF);
  name.plug(*board);
  e2e::TmuxTerminal terminal("--leds serial:" + name.path(), 120, 32);
  ASSERT_TRUE(e2e::reach_menu(terminal));
  const std::string in_use = "LED output: serial " + name.path();
  ASSERT_TRUE(terminal.wait_for_text(in_use));
  name.unplug(*board);
  EXPECT_TRUE(terminal.wait_for_text("hung up (unplugged?)"));
  board = std::make_unique<PtyBoard>(PELIMORA_LED_FIRMWARE_ELF);
  name.plug(*board);
  EXPECT_TRUE(terminal.wait_for(
      [](const std::string& screen) { return screen.find("hung up") == std::string::npos; }));
  EXPECT_NE(terminal.text().find(in_use), std::string::npos);
  EXPECT_TRUE(terminal.enter("7", "[exit 0]"));
}

void expect_all_below_0x20(const std::string& sent) {
  for (std::size_t at = 0; at < sent.size(); ++at)
    ASSERT_LT(static_cast<std::uint8_t>(sent[at]), 0x20) << "byte " << at;
}

TEST(SerialEndToEnd, EveryByteSentIsBelow0x20AndNothingButProbesGoesBeforeTheHello) {
  PtyBoard board(PELIMORA_LED_FIRMWARE_ELF);
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:" + board.path()});
  // The test of all LEDs, and the chaser at delay 0.
  run.keys("888\n1\n");
  ASSERT_TRUE(board.wait_for(at_least(2)));
  run.keys("4\n0\n");
  ASSERT_TRUE(board.wait_for(at_least(500)));
  run.keys("x");
  run.keys("7\n");
  EXPECT_EQ(run.status(), 0) << run.output();
  const std::string sent = board.received();
  ASSERT_GT(sent.size(), 2000u);
  expect_all_below_0x20(sent);
  // Before the hello that opening's reset gives, only the probe that a board without that reset
  // would answer.
  const auto probe = boards::probe_frame();
  EXPECT_EQ(sent.substr(0, 4), std::string(probe.begin(), probe.end()));
  EXPECT_EQ(sent[4], '\x10') << "then LED writes";
}

// The program's own stream behind each boot loader: the board opened (its first reset), then
// reset at random points of the chaser at full speed, inside the boot loader's window (while it
// blinks, while it listens, within a byte) and in the running firmware. Every byte the program
// sent is below 0x20, the flash stays as it was, every hand-over goes to 0x0000 with the watchdog
// off, the board does not reset itself after a hello, and it ends at the last value sent.
class ProgramBehindBootLoader : public ::testing::TestWithParam<BootLoader> {};

TEST_P(ProgramBehindBootLoader, ResetsAtRandomPointsOfTheChaserLeaveTheFlashAndEndAtTheLastByte) {
  if (!std::ifstream(GetParam().hex)) GTEST_SKIP() << missing(GetParam());
  PtyBoard board(flash_of(GetParam(), PELIMORA_LED_FIRMWARE_HEX));
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:" + board.path()});
  run.keys("888\n4\n0\n");
  ASSERT_TRUE(board.wait_for(at_least(50))) << board.failure() << run.output();
  // Gaps even on a log scale from 100 µs to 2 s, in simulated time.
  const std::uint32_t seed = 20261231;
  std::mt19937 random(seed);
  std::printf("resets behind %s, seed %u\n", GetParam().name, seed);
  std::vector<std::int64_t> resets;
  std::int64_t at = 0;
  for (int reset = 0; reset < 12; ++reset) {
    at += random_gap_ns(random, 100'000, 2'000'000'000);
    resets.push_back(at);
  }
  ASSERT_TRUE(board.reset_at(resets)) << board.failure();
  ASSERT_TRUE(board.wait_for(at_least(50)))
      << "the chaser after the last reset; " << board.failure();
  run.keys("x");
  run.keys("7\n");
  EXPECT_EQ(run.status(), 0) << run.output();
  const std::string sent = board.received();
  expect_all_below_0x20(sent);
  const std::size_t last_write = sent.rfind('\x10');
  ASSERT_LE(last_write + 4, sent.size());
  const auto last = static_cast<std::uint8_t>(sent[last_write + 1] << 4 | sent[last_write + 2]);
  EXPECT_TRUE(board.wait_for([&](const auto& samples) {
    return !samples.empty() && samples.back().pins == last;
  })) << "the board ends at the last value sent, "
      << int{last};
  board.unplug();
  ASSERT_EQ(board.failure(), "");
  const SimulatedBoard& simulated = board.simulated();
  EXPECT_EQ(flash_difference(board.flashed(), simulated.flash()), "unchanged");
  for (const HandOver& hand_over : simulated.hand_overs()) {
    EXPECT_EQ(hand_over.address, 0u) << hand_over.at_ns << " ns";
    EXPECT_FALSE(hand_over.watchdog_on) << hand_over.at_ns << " ns";
  }
  for (const std::int64_t hello : board.hellos_ns()) {
    for (const std::int64_t own : simulated.own_resets_ns())
      EXPECT_FALSE(own > hello && own <= hello + 100'000'000) << "a reset of its own after a hello";
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, ProgramBehindBootLoader, ::testing::ValuesIn(kBootLoaders),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SerialEndToEnd, ADeviceWithoutTheFirmwareStopsTheProgramBeforeItStarts) {
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:/dev/null"});
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.output(), "pelimora: /dev/null is not a serial port\n");
}

}  // namespace
}  // namespace pelimora::serial_test
