// The program driving the simulated LED module through a pty, as it drives a USB board: the
// functional test and the chaser at full speed reach the pins in order and end at the last
// byte written, and a board unplugged mid-run leaves the program going on with the on-screen
// board, on piped input and in a terminal.

#include <gtest/gtest.h>

#include "../platform/tmux_terminal.hpp"
#include "held_run.hpp"
#include "pty_board.hpp"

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
  ASSERT_TRUE(board.wait_for(at_least(2)));
  // Seconds apart, both bytes of the functional test reach the board.
  EXPECT_EQ(pins_of(board.samples()), (std::vector<std::uint8_t>{255, 0}));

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

TEST(SerialEndToEnd, ABoardUnpluggedMidRunLeavesTheProgramGoingOnWithTheOnScreenBoard) {
  PtyBoard board(PELIMORA_LED_FIRMWARE_ELF);
  const std::string log = temporary("unplugged.txt");
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:" + board.path(), "--led-log", log});
  run.keys("888\n4\n0\n");
  ASSERT_TRUE(board.wait_for(at_least(100)));
  board.unplug();
  EXPECT_TRUE(run.output_holds("pelimora: LED device failed: " + board.path() +
                               " hung up (unplugged?); going on with the board"))
      << run.output();
  const std::size_t written_then = log_bytes(log).size();
  run.keys("x");
  run.keys("7\n");
  EXPECT_EQ(run.status(), 0) << run.output();
  EXPECT_GT(log_bytes(log).size(), written_then) << "the chaser went on";
  std::remove(log.c_str());
}

TEST(SerialEndToEnd, InATerminalTheNoticeBesideTheBoardSaysWhatIsInUseAndWhenItFails) {
  PtyBoard board(PELIMORA_LED_FIRMWARE_ELF);
  e2e::TmuxTerminal terminal("--leds serial:" + board.path(), 120, 32);
  ASSERT_TRUE(terminal.wait_for_text("LED output: serial " + board.path()));
  ASSERT_TRUE(e2e::reach_menu(terminal));
  ASSERT_TRUE(terminal.enter("4", "temporisation"));
  ASSERT_TRUE(terminal.enter("0", "pour terminer"));
  ASSERT_TRUE(board.wait_for(at_least(50)));
  board.unplug();
  EXPECT_TRUE(terminal.wait_for_text("LED device failed: " + board.path() +
                                     " hung up (unplugged?); going on with the board"));
  // The chaser runs on, on the on-screen board, and stops at a key as ever.
  terminal.keys("x");
  EXPECT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  EXPECT_TRUE(terminal.enter("7", "[exit 0]"));
}

TEST(SerialEndToEnd, ADeviceWithoutTheFirmwareStopsTheProgramBeforeItStarts) {
  HeldRun run(PELIMORA_BINARY, {"--leds", "serial:/dev/null"});
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.output(), "pelimora: /dev/null is not a serial port\n");
}

}  // namespace
}  // namespace pelimora::serial_test
