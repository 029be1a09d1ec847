// The program driving the simulated LED module through a pty, as it drives a USB board: the
// functional test and the chaser at full speed reach the pins in order and end at the last
// byte written, and a board unplugged mid-run leaves the program going on with the on-screen
// board.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "pty_board.hpp"

extern char** environ;

namespace pelimora::serial_test {
namespace {

using namespace std::chrono_literals;

std::string temporary(const std::string& name) {
  return ::testing::TempDir() + "pelimora_serial_e2e_" + std::to_string(::getpid()) + "_" + name;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program with its keys on a pipe that stays open (so that a running chaser is not ended by
// the end of its input) and its output in a file.
class HeldRun {
 public:
  explicit HeldRun(std::vector<std::string> arguments) : output_(temporary("output.txt")) {
    int keys[2];
    if (::pipe(keys) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
    posix_spawn_file_actions_addclose(&actions, keys[1]);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    arguments.insert(arguments.begin(), PELIMORA_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, PELIMORA_BINARY, &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start the program");
    posix_spawn_file_actions_destroy(&actions);
    ::close(keys[0]);
    keys_ = keys[1];
  }
  ~HeldRun() {
    if (keys_ >= 0) ::close(keys_);
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::remove(output_.c_str());
  }

  void keys(const std::string& text) {
    ASSERT_EQ(::write(keys_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The exit status, waiting at most a minute of real time; -1 if the program hangs.
  int status() {
    for (int attempt = 0; attempt < 6000; ++attempt) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  std::string output() const { return text_of(output_); }
  // Waits up to twenty seconds for the output to hold `text`.
  bool output_holds(const std::string& text) const {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  std::string output_;
  pid_t pid_ = -1;
  int keys_ = -1;
};

std::vector<std::uint8_t> log_bytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::istringstream lines(text_of(path));
  double seconds = 0;
  int byte = 0;
  while (lines >> seconds >> byte) bytes.push_back(static_cast<std::uint8_t>(byte));
  return bytes;
}

std::vector<std::uint8_t> pins_of(const std::vector<PtyBoard::Sample>& samples) {
  std::vector<std::uint8_t> pins;
  for (const auto& sample : samples) pins.push_back(sample.pins);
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
  HeldRun run({"--leds", "serial:" + board.path(), "--led-log", log});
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
  HeldRun run({"--leds", "serial:" + board.path(), "--led-log", log});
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

TEST(SerialEndToEnd, ADeviceWithoutTheFirmwareStopsTheProgramBeforeItStarts) {
  HeldRun run({"--leds", "serial:/dev/null"});
  EXPECT_EQ(run.status(), 1);
  EXPECT_EQ(run.output(), "pelimora: /dev/null is not a serial port\n");
}

}  // namespace
}  // namespace pelimora::serial_test
