// The program on a pseudo-terminal whose other side this test plays: the keyboard protocol is
// pushed only for a terminal that answers its query, on the alternate screen, and popped there
// before leaving it, also when a signal ends the run; a crash restores the terminal, then the
// process dies by the same signal.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace pelimora::e2e {
namespace {

using namespace std::chrono_literals;

class PtyRun {
 public:
  PtyRun() {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::execl(PELIMORA_BINARY, PELIMORA_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Reads until the output holds wanted (true) or the time is over.
  bool read_until(const std::string& wanted, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(wanted) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !read_some(20)) return false;
    }
    return true;
  }
  void read_to_end() {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end && read_some(50)) {
    }
  }
  void send(const std::string& bytes) {
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }
  void signal(int number) { ::kill(pid_, number); }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
    return status;
  }
  const std::string& output() const { return output_; }

 private:
  // False once the other side is closed.
  bool read_some(int timeout_ms) {
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_;
};

constexpr const char* kQuery = "\x1b[?u\x1b[c";
constexpr const char* kPush = "\x1b[>31u";
constexpr const char* kPop = "\x1b[<u";
constexpr const char* kEnterAlternate = "\x1b[?1049h";
constexpr const char* kLeaveAlternate = "\x1b[?1049l";

TEST(TerminalModes, TheKeyboardProtocolIsPushedOnlyWhereTheTerminalAnswers) {
  struct Case {
    const char* answer;
    bool pushed;
  };
  for (const Case& c : {Case{"\x1b[?0u\x1b[?62;22c", true}, Case{"\x1b[?62;22c", false}}) {
    PtyRun run;
    ASSERT_TRUE(run.read_until(kQuery));
    run.send(c.answer);
    ASSERT_TRUE(run.read_until("pour IBM & Goupil"));
    const std::size_t push = run.output().find(kPush);
    EXPECT_EQ(push != std::string::npos, c.pushed) << c.answer;
    if (c.pushed) {
      EXPECT_GT(push, run.output().find(kEnterAlternate));
    }
    run.signal(SIGTERM);
    run.read_to_end();
    const int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    const std::size_t leave = run.output().rfind(kLeaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    const std::size_t pop = run.output().rfind(kPop);
    if (c.pushed) {
      ASSERT_NE(pop, std::string::npos);
      EXPECT_LT(pop, leave) << "popped on the alternate screen";
    } else {
      EXPECT_EQ(pop, std::string::npos);
    }
    // Colours, cursor shape and visibility come back before the main screen does.
    const std::string tail = run.output().substr(push == std::string::npos ? 0 : push);
    for (const char* restore : {"\x1b[0m", "\x1b[0 q", "\x1b[?25h"}) {
      EXPECT_NE(tail.find(restore), std::string::npos) << restore;
    }
  }
}

TEST(TerminalModes, ACrashRestoresTheTerminalThenDiesByItsSignal) {
#ifdef __SANITIZE_ADDRESS__
  // The address sanitizer takes SIGSEGV over and ends the process by its own report.
  const int crashes[] = {SIGABRT};
#else
  const int crashes[] = {SIGSEGV, SIGABRT};
#endif
  for (int crash : crashes) {
    PtyRun run;
    ASSERT_TRUE(run.read_until(kQuery));
    run.send("\x1b[?0u\x1b[?62c");
    ASSERT_TRUE(run.read_until("pour IBM & Goupil"));
    run.signal(crash);
    run.read_to_end();
    const int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == crash) << crash;
    const std::size_t pop = run.output().rfind(kPop);
    const std::size_t leave = run.output().rfind(kLeaveAlternate);
    ASSERT_NE(leave, std::string::npos) << crash;
    EXPECT_LT(pop, leave);
    // The last screen follows on the main screen.
    EXPECT_NE(run.output().find("pour IBM & Goupil", leave), std::string::npos);
  }
}

}  // namespace
}  // namespace pelimora::e2e
