// The program driving a micro:bit with Debian's MicroPython in QEMU, as it drives a board on a
// USB port: entry 2's byte and the chaser on the display as the pixels say them, the learner's
// main.py stopped meanwhile and running again once the program leaves, and a board without
// MicroPython, which leaves the program going on with the on-screen board.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "../platform/tmux_terminal.hpp"
#include "../serial/held_run.hpp"
#include "qemu_microbit.hpp"

namespace pelimora::microbit_test {
namespace {

using namespace std::chrono_literals;
using serial_test::HeldRun;
using serial_test::temporary;

std::string picture(const Pixels& pixels) {
  std::string text;
  for (const auto& row : pixels) {
    text += '\n';
    for (const bool lit : row) text += lit ? '#' : '.';
  }
  return text;
}

// The learner's program, which shows the corner pixel (4, 4) that pelimora never lights.
constexpr char kMainPy[] = R"(f=open('main.py','w')
f.write("from microbit import *\ndisplay.set_pixel(4,4,9)\nprint('learner')\nwhile 1: sleep(50)\n")
f.close()
)";

Pixels learners() {
  Pixels pixels{};
  pixels[4][4] = true;
  return pixels;
}

TEST(MicrobitEndToEnd, EntryTwoAndTheChaserShowOnTheDisplayAndLeavingRunsMainPyAgain) {
  QemuMicrobit board(PELIMORA_MICROBIT_FIRMWARE);
  ASSERT_TRUE(board.wait_for_output(">>> ")) << board.output();
  ASSERT_TRUE(board.run_python(kMainPy)) << board.output();
  std::size_t from = board.output().size();
  board.type("\x04");  // a soft reset: main.py runs
  ASSERT_TRUE(board.wait_for_output("learner", from)) << board.output();
  ASSERT_TRUE(board.wait_for_pixels([](const Pixels& p) { return p == learners(); }))
      << picture(board.pixels());

  {
    HeldRun run(PELIMORA_BINARY, {"--leds", "microbit:" + board.path()});
    run.keys("888\n2\n165\n");
    EXPECT_TRUE(board.wait_for_pixels([](const Pixels& p) { return p == byte_on_display(165); }))
        << picture(board.pixels()) << "\n"
        << run.output();
    from = board.output().size();
    run.end_keys();
    EXPECT_EQ(run.status(), 0) << run.output();
  }
  // Leaving: a soft reset, and the learner's program runs again; nothing was written to files.
  EXPECT_TRUE(board.wait_for_output("soft reboot\r\nlearner", from)) << board.output();
  EXPECT_TRUE(board.wait_for_pixels([](const Pixels& p) { return p == learners(); }))
      << picture(board.pixels());

  {
    HeldRun run(PELIMORA_BINARY, {"--leds", "microbit:" + board.path()});
    run.keys("888\n4\n0\n");
    // The program has the display once the learner's pixel is gone.
    ASSERT_TRUE(board.wait_for_pixels([](const Pixels& p) { return !p[4][4]; }))
        << picture(board.pixels());
    // The chaser at delay 0: one LED at a time, faster than the board shows them; the display
    // goes through several of its positions, each a single pixel of the two rows.
    std::set<std::pair<std::size_t, std::size_t>> seen;
    board.wait_for_pixels(
        [&](const Pixels& p) {
          std::vector<std::pair<std::size_t, std::size_t>> lit;
          for (std::size_t y = 0; y < 5; ++y) {
            for (std::size_t x = 0; x < 5; ++x) {
              if (p[y][x]) lit.emplace_back(x, y);
            }
          }
          if (lit.size() == 1) seen.insert(lit[0]);
          return seen.size() >= 4;
        },
        60s);
    EXPECT_GE(seen.size(), 4u) << picture(board.pixels());
    for (const auto& [x, y] : seen) EXPECT_TRUE((y == 1 || y == 3) && x < 4) << x << "," << y;
    run.end_keys();
    EXPECT_EQ(run.status(), 0) << run.output();
  }
  EXPECT_TRUE(board.wait_for_pixels([](const Pixels& p) { return p == learners(); }))
      << picture(board.pixels());
}

TEST(MicrobitEndToEnd, WithPinsTheEdgePinsFollowTheLedsBesideTheDisplay) {
  // P0, P1, P2, P8, P12, P13, P14 and P16 for LEDs 0 to 7: the nRF51's lines P0.n.
  constexpr int kEdgeLines[] = {3, 2, 1, 18, 20, 23, 22, 16};
  const auto edge_shows = [&](std::uint8_t value) {
    return [&, value](QemuMicrobit& board) {
      for (int led = 0; led < 8; ++led) {
        if (board.gpio(kEdgeLines[led]) != ((value >> led & 1) != 0)) return false;
      }
      return true;
    };
  };
  QemuMicrobit board(PELIMORA_MICROBIT_FIRMWARE);
  ASSERT_TRUE(board.wait_for_output(">>> ")) << board.output();
  HeldRun run(PELIMORA_BINARY, {"--leds", "microbit:" + board.path() + ",pins"});
  run.keys("888\n2\n165\n");
  EXPECT_TRUE(board.wait_for_pixels([](const Pixels& p) { return p == byte_on_display(165); }))
      << picture(board.pixels()) << "\n"
      << run.output();
  EXPECT_TRUE(board.wait_for_gpio(edge_shows(165)));
  run.end_keys();
  EXPECT_EQ(run.status(), 0) << run.output();
  EXPECT_TRUE(board.wait_for_pixels([](const Pixels& p) { return p == Pixels{}; }))
      << picture(board.pixels());
}

// A board whose firmware does nothing with its serial line (a MakeCode program that does not
// use it, say): the reset vector points at a branch to itself.
std::string silent_firmware() {
  const std::string path = temporary("silent.bin");
  const unsigned char image[] = {
      0x00, 0x40, 0x00, 0x20,  // the stack's top: the end of the 16 KB of RAM
      0x09, 0x00, 0x00, 0x00,  // reset: the Thumb code at 8
      0xFE, 0xE7,              // b .
  };
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image), sizeof image);
  return path;
}

TEST(MicrobitEndToEnd, ABoardWithoutMicroPythonIsToldAndTheProgramGoesOnWithTheScreensBoard) {
  const std::string firmware = silent_firmware();
  QemuMicrobit board(firmware, true);
  const std::string log = temporary("microbit-leds.txt");
  HeldRun run(PELIMORA_BINARY, {"--leds", "microbit:" + board.path(), "--led-log", log});
  run.keys("888\n2\n5\n");
  EXPECT_TRUE(run.output_holds("no MicroPython answers on " + board.path() +
                               ": to put MicroPython on the micro:bit, copy a MicroPython .hex"))
      << run.output();
  EXPECT_TRUE(e2e::eventually([&] {
    const auto lines = serial_test::log_lines(log);
    return !lines.empty() && lines.back().byte == 5;
  })) << run.output();
  run.end_keys();
  EXPECT_EQ(run.status(), 0) << run.output();
  EXPECT_EQ(board.pixels(), Pixels{});
  std::remove(log.c_str());
  std::remove(firmware.c_str());
}

}  // namespace
}  // namespace pelimora::microbit_test
