// The LED log on the real binary: its times are the wall clock's, which a reader of a FIFO sees
// the lines come by; and a log whose writes fail (a full device, a FIFO whose reader quits after
// the first line) is told once beside the board, the log stops and the lesson goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_run.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

// A line of the log as it came out of the FIFO: when (the test's clock), its time and its byte.
struct ArrivedLine {
  std::chrono::steady_clock::time_point arrival;
  double seconds = 0;
  int byte = 0;
};

// A FIFO read as the program writes it. The program writes its lines in batches: only the last
// line of each read is kept (millions of lines come from the chaser), with the read's time.
class TimedFifo {
 public:
  TimedFifo() : path_(temporary_path("clock.fifo")) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    read_end_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A writer of the test's own: the reads never see an end before the program opens its side.
    keep_open_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    reader_ = std::thread([this] { read_until_stopped(); });
  }
  ~TimedFifo() {
    stopped_ = true;
    reader_.join();
    ::close(keep_open_);
    ::close(read_end_);
    ::unlink(path_.c_str());
  }
  TimedFifo(const TimedFifo&) = delete;
  TimedFifo& operator=(const TimedFifo&) = delete;

  const std::string& path() const { return path_; }
  std::vector<ArrivedLine> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void read_until_stopped() {
    std::vector<char> buffer(1 << 20);
    std::string partial;
    while (!stopped_) {
      pollfd readable{read_end_, POLLIN, 0};
      if (::poll(&readable, 1, 50) <= 0) continue;
      const ssize_t n = ::read(read_end_, buffer.data(), buffer.size());
      const auto arrival = std::chrono::steady_clock::now();
      if (n <= 0) continue;
      partial.append(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t end = partial.rfind('\n');
      if (end == std::string::npos) continue;
      const std::size_t start = partial.rfind('\n', end - 1);
      ArrivedLine line{arrival};
      if (std::sscanf(partial.c_str() + (start == std::string::npos ? 0 : start + 1), "%lf %d",
                      &line.seconds, &line.byte) == 2) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
      }
      partial.erase(0, end + 1);
    }
  }

  std::string path_;
  int read_end_ = -1;
  int keep_open_ = -1;
  std::atomic<bool> stopped_ = false;
  std::mutex mutex_;
  std::vector<ArrivedLine> lines_;
  std::thread reader_;
};

double seconds_between(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

TEST(LedLog, TheChaserAtDelay0KeepsTheWallClocksTime) {
  TimedFifo log;
  PtyRunSetup setup;
  setup.arguments = {"--leds", "board", "--led-log", log.path(), "--led-log-limit=0"};
  PtyRun run(setup);
  ASSERT_TRUE(run.reach_menu_as_kitty());
  run.send("4\r");
  ASSERT_TRUE(run.read_until("temporisation"));
  const std::size_t from = run.output().size();
  run.send("0\r");
  ASSERT_TRUE(run.read_until("pour terminer", from));
  // Two seconds of real time once it runs; the terminal's side is read meanwhile.
  run.read_until("never shown", 0, 300ms);
  const std::vector<ArrivedLine> before = log.lines();
  run.read_until("never shown", 0, 2000ms);
  const std::vector<ArrivedLine> after = log.lines();
  run.send("x");
  ASSERT_TRUE(run.read_until("- 7 - FIN", from));
  run.send("7\r");
  run.read_to_end();
  run.wait();
  ASSERT_FALSE(before.empty());
  // The chaser ran: lines came (a batch every 20 ms at least).
  ASSERT_GT(after.size(), before.size() + 10);
  const double real = seconds_between(before.back().arrival, after.back().arrival);
  const double logged = after.back().seconds - before.back().seconds;
  EXPECT_GT(real, 1.9);
  EXPECT_LE(std::fabs(logged - real), 0.02 * real) << "logged " << logged << " s in " << real;
}

TEST(LedLog, TheOneSecondWaitOfTheLedTestLastsItsWallClockTime) {
  TimedFifo log;
  PtyRunSetup setup;
  setup.arguments = {"--leds", "board", "--led-log", log.path()};
  PtyRun run(setup);
  ASSERT_TRUE(run.reach_menu_as_kitty());
  // Until a pair is read on time, ten at most: on a loaded machine the program's flush or this
  // side's read of a line may come a millisecond late; the closest pair tells the log's own error.
  constexpr int kMostTries = 10;
  double closest = 1;
  std::size_t tries = 0;
  while (tries < kMostTries && closest > 0.001) {
    const std::size_t from = run.output().size();
    run.send("1\r");
    ASSERT_TRUE(run.read_until("- 7 - FIN", from + 1));
    ++tries;
    // Its last line is out within the log's 20 ms.
    ASSERT_TRUE(eventually([&] { return log.lines().size() >= 2 * tries; }));
    const std::vector<ArrivedLine> lines = log.lines();
    ASSERT_EQ(lines.size(), 2 * tries);
    const ArrivedLine& lit = lines[lines.size() - 2];
    const ArrivedLine& off = lines.back();
    ASSERT_EQ(lit.byte, 255);
    ASSERT_EQ(off.byte, 0);
    const double logged = off.seconds - lit.seconds;
    // 18 ticks of the PC's timer from the one in progress: 17 to 18 whole ticks.
    constexpr double kTick = 65536 / 1193182.0;
    EXPECT_GE(logged, 17 * kTick - 0.001);
    EXPECT_LE(logged, 18 * kTick + 0.005);
    const double real = seconds_between(lit.arrival, off.arrival);
    closest = std::min(closest, std::fabs(logged - real));
  }
  EXPECT_LE(closest, 0.001) << "in " << tries << " tries";
  run.send("7\r");
  run.read_to_end();
  run.wait();
}

// Runs the functional test (all LEDs on for a second, then off) and then ends the program.
void light_then_end(TmuxTerminal& terminal, const std::string& notice) {
  ASSERT_TRUE(reach_menu(terminal));
  ASSERT_TRUE(terminal.enter("1", notice));
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("7", "[exit 0]"));
}

TEST(LedLog, AFullDeviceIsToldBesideTheBoardAndTheRunGoesOn) {
  TmuxTerminal terminal("--leds board --led-log /dev/full", 100, 30);
  light_then_end(terminal, "LED log: No space left on device");
}

TEST(LedLog, AFifoWhoseReaderQuitsIsToldBesideTheBoardAndTheRunGoesOn) {
  const std::string fifo = temporary_path("leds.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string first_line;
  // A script that reads one line and quits (within ten seconds, whatever happens). The tmux
  // server started below must not hold the FIFO open too.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::thread reader([&] {
    for (char c = 0; c != '\n';) {
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, 10'000) <= 0 || ::read(fd, &c, 1) != 1) break;
      if (c != '\n') first_line += c;
    }
    ::close(fd);
  });
  TmuxTerminal terminal("--leds board --led-log " + shell_word(fifo), 100, 30);
  light_then_end(terminal, "LED log: its reader has gone");
  reader.join();
  EXPECT_EQ(first_line.substr(first_line.find(' ')), " 255");
  ::unlink(fifo.c_str());
}

}  // namespace
}  // namespace pelimora::e2e
