#pragma once
// An X server of its own, for a window test that needs a screen of another size than its
// display's: Xvfb on a display that it picks free itself (-displayfd), the test's DISPLAY while
// it lives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../deadlines.hpp"

extern char** environ;

namespace pelimora::e2e {

class OwnXServer {
 public:
  OwnXServer(int width, int height) {
    if (const char* display = std::getenv("DISPLAY")) former_display_ = display;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
      ADD_FAILURE() << "no pipe for Xvfb";
      return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                          screen.c_str(), "-nolisten",  "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // Its display's number, once it listens; nothing if it ended first or took ten seconds.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pollfd answer{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&answer, 1, testing::milliseconds_until(end)) > 0 &&
           ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    ::close(pipe_fds[0]);
    EXPECT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~OwnXServer() {
    ::setenv("DISPLAY", former_display_.c_str(), 1);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!testing::wait_within(pid_, std::chrono::seconds(10))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

 private:
  std::string former_display_;
  pid_t pid_ = -1;
};

}  // namespace pelimora::e2e
