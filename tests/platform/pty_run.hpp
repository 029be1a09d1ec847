#pragma once
// The program on a pseudo-terminal whose other side the test plays: it reads everything the
// program sends, answers as a terminal would, sends signals and reads the exit status and the
// terminal's modes afterwards.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../deadlines.hpp"

namespace pelimora::e2e {

using namespace std::chrono_literals;

// What the child is started with besides the program itself.
struct PtyRunSetup {
  std::vector<std::string> arguments{};
  std::vector<std::pair<std::string, std::string>> environment{{"TERM", "xterm-256color"}};
  std::vector<std::string> unset_environment{};
  std::vector<int> ignored_signals{};  // ignored before the program starts (as nohup does)
  int rows = 30;
  int columns = 100;
};

// The terminal query of the keyboard protocol and a kitty terminal's answer to it.
inline constexpr const char* kKeyboardQuery = "\x1b[?u\x1b[c";
inline constexpr const char* kKittyAnswer = "\x1b[?0u\x1b[?62;22c";
inline constexpr const char* kPushKeyboardFlags = "\x1b[>31u";
inline constexpr const char* kPopKeyboardFlags = "\x1b[<u";
inline constexpr const char* kEnterAlternate = "\x1b[?1049h";
inline constexpr const char* kLeaveAlternate = "\x1b[?1049l";

class PtyRun {
 public:
  explicit PtyRun(const PtyRunSetup& setup = {}) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(setup.rows);
    size.ws_col = static_cast<unsigned short>(setup.columns);
    std::vector<std::string> words{PELIMORA_BINARY};
    words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
      for (const std::string& name : setup.unset_environment) ::unsetenv(name.c_str());
      for (int number : setup.ignored_signals) ::signal(number, SIG_IGN);
      // A signal that dumps core must not leave core files behind the tests.
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::execv(PELIMORA_BINARY, argv.data());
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

  // Reads until the output holds wanted after position from (true) or the time is over.
  bool read_until(const std::string& wanted, std::size_t from = 0,
                  std::chrono::milliseconds limit = 10000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(wanted, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !read_some(20)) return false;
    }
    return true;
  }
  // Reads until the program has closed its side of the terminal (it has ended).
  void read_to_end() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end && read_some(50)) {
    }
  }
  // Answers the keyboard protocol query as a kitty terminal, then the start-up dialogue, and
  // reads until the menu is drawn.
  bool reach_menu_as_kitty() {
    if (!read_until(kKeyboardQuery)) return false;
    send(kKittyAnswer);
    if (!read_until("pour IBM & Goupil")) return false;
    const std::size_t from = output_.size();
    send("888\r");
    return read_until("- 7 - FIN", from);
  }
  // Types the bytes, as long as the program takes them within ten seconds.
  void send(const std::string& bytes) {
    EXPECT_TRUE(testing::write_within(master_, bytes, 10s)) << "the program took no keys";
  }
  void signal(int number) { ::kill(pid_, number); }
  pid_t pid() const { return pid_; }
  // The exit status, waiting ten seconds at most; a program that has not ended by then fails
  // the test and is killed.
  int wait() {
    std::optional<int> status = testing::wait_within(pid_, 10s);
    if (!status) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid_, SIGKILL);
      status = testing::wait_within(pid_, 10s);
    }
    status_ = status.value_or(0);
    return status_;
  }
  const std::string& output() const { return output_; }
  // The terminal's modes as the program left them.
  termios modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
  }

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

// The modes a fresh pseudo-terminal starts with, as a shell expects them: lines edited and
// echoed, signals from keys, carriage return read as a line feed, output processed.
inline bool cooked(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == (ICANON | ECHO | ISIG | IEXTEN) &&
         (modes.c_iflag & ICRNL) != 0 && (modes.c_oflag & OPOST) != 0;
}

}  // namespace pelimora::e2e
