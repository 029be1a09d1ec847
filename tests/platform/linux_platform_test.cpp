// The Linux platform's own logic: the LED log format, frame pacing, the hand-over of redirected
// keys, signals, and a whole platform driven through pipes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/color_depth.hpp"
#include "platform/linux/frame_pacing.hpp"
#include "platform/linux/key_queue.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/linux/signals.hpp"

namespace pelimora::linux_platform {
namespace {

std::string temporary_path(const std::string& name) {
  return ::testing::TempDir() + "pelimora_" + std::to_string(::getpid()) + "_" + name;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LedLog, EmptiesTheFileAndWritesOneLinePerWriteWithMicroseconds) {
  const std::string path = temporary_path("leds.txt");
  std::ofstream(path) << "old contents\n";
  {
    LedLog log(path);
    EXPECT_EQ(file_text(path), "");
    log.append(0, 0);
    log.append(1'234'567'999, 255);
    // Each line is in the file at once, before the log is closed.
    EXPECT_EQ(file_text(path), "0.000000 0\n1.234567 255\n");
    log.append(86'400'000'001'000, 5);
  }
  EXPECT_EQ(file_text(path), "0.000000 0\n1.234567 255\n86400.000001 5\n");
}

TEST(LedLog, NamesTheFileWhenItCannotBeCreated) {
  try {
    LedLog log("/nonexistent-directory/leds.txt");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent-directory/leds.txt"), std::string::npos);
  }
}

TEST(FramePacing, DrawsAtOnceThenAtMostOncePerIntervalWithoutLosingTheLastChange) {
  FramePacing pacing;
  EXPECT_FALSE(pacing.due_time());
  ASSERT_TRUE(pacing.change(5));
  pacing.drawn(5);
  EXPECT_FALSE(pacing.change(5 + kFrameIntervalNs - 1));
  EXPECT_EQ(pacing.due_time(), 5 + kFrameIntervalNs);
  EXPECT_FALSE(pacing.due(5 + kFrameIntervalNs - 1));
  EXPECT_TRUE(pacing.due(5 + kFrameIntervalNs));
  pacing.drawn(5 + kFrameIntervalNs);
  EXPECT_FALSE(pacing.due(1'000'000'000));
  EXPECT_TRUE(pacing.change(1'000'000'000));
}

KeyEvent key(std::uint8_t character) {
  return {true, 0, character, 0};
}

TEST(KeyQueue, TerminalKeysAreHandedOverTogether) {
  KeyQueue queue(false);
  queue.push(key('a'));
  queue.push(key('b'));
  EXPECT_EQ(queue.poll(), key('a'));
  EXPECT_EQ(queue.poll(), key('b'));
  EXPECT_EQ(queue.poll(), std::nullopt);
}

TEST(KeyQueue, RedirectedKeysComeOnePerLookAndAWaitEndsOnTheNext) {
  KeyQueue queue(true);
  for (const char c : {'1', '2', '3', '4'}) queue.push(key(static_cast<std::uint8_t>(c)));
  // A look takes in everything received: one key, then nothing.
  EXPECT_EQ(queue.poll(), key('1'));
  EXPECT_EQ(queue.poll(), std::nullopt);
  EXPECT_EQ(queue.poll(), key('2'));
  // A wait right after a key was handed over still sees the next one as new.
  EXPECT_TRUE(queue.ready_for_wait());
  EXPECT_EQ(queue.poll(), key('3'));
  EXPECT_TRUE(queue.ready_for_wait());
  EXPECT_EQ(queue.poll(), key('4'));
  EXPECT_FALSE(queue.ready_for_wait());
  EXPECT_EQ(queue.poll(), std::nullopt);
}

TEST(ColorDepth, FollowsTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    terminal::ColorDepth depth;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", terminal::ColorDepth::TrueColor},
      {"xterm", "24bit", terminal::ColorDepth::TrueColor},
      {"tmux-256color", nullptr, terminal::ColorDepth::Palette256},
      {"linux", nullptr, terminal::ColorDepth::Basic},
      {nullptr, nullptr, terminal::ColorDepth::Basic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color_depth_of(c.term, c.colorterm), c.depth) << (c.term ? c.term : "(unset)");
  }
}

TEST(SignalHandling, TerminationAndResizeAreNotedAndWakeTheWaits) {
  SignalHandling signals;
  EXPECT_EQ(signals.termination_signal(), 0);
  EXPECT_FALSE(signals.take_resize());
  ::raise(SIGWINCH);
  char byte = 0;
  EXPECT_EQ(::read(signals.wake_fd(), &byte, 1), 1);
  EXPECT_TRUE(signals.take_resize());
  EXPECT_FALSE(signals.take_resize());
  ::raise(SIGTERM);
  EXPECT_EQ(signals.termination_signal(), SIGTERM);
  signals.drain_wake_fd();
  EXPECT_EQ(::read(signals.wake_fd(), &byte, 1), -1);
}

}  // namespace
}  // namespace pelimora::linux_platform
