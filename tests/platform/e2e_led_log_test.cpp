// An LED log whose writes fail, on the real binary: a full device, and a FIFO whose reader quits
// after the first line. The failure is told once beside the board, the log stops and the lesson
// goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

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
