/*
 * Tests the console calls that wait for time or keys, against a scripted clock that jumps instead
 * of running. A key set with at() arrives at its time, one set with when_waiting or type arrives
 * once the program blocks, and wait_event moves the script on by hand. Sleeps react to a key going
 * down but leave it in the buffer, while the reading calls take keys out. When the script is used
 * up, a read that finds no key throws ProgramEnd.
 */
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

using scripted::character_key;
using scripted::plain_key;

constexpr std::int64_t kMs = 1'000'000;

struct WaitsTest : ::testing::Test {
  scripted::ScriptedPlatform platform;
  Console console{platform};

  std::vector<KeyEntry> buffered() {
    std::vector<KeyEntry> entries;
    while (const auto entry = console.keyboard().take()) entries.push_back(*entry);
    return entries;
  }
};

const KeyEntry kEnterEntry{KeyEntry::Kind::Character, 13};

TEST_F(WaitsTest, TimedSleepEndsAtItsTickCountedFromTheCurrentTick) {
  struct Case {
    std::int32_t seconds;
    std::int64_t start_ns;
    std::int64_t end_ns;  // the time of the last tick of the wait
  };
  // The tick count is the seconds times 18.2, to the nearest whole: 3 gives 54.6, so 55 ticks of
  // about 54.925 ms, which end at 3.0209 s. For 131071 the product is 2385492.2, so 2385492 ticks.
  const Case cases[] = {
      {1, 0, 988'657'221},                        // 18 ticks
      {2, 0, 1'977'314'442},                      // 36
      {3, 0, 3'020'897'064},                      // 55
      {4, 0, 4'009'554'285},                      // 73
      {5, 0, 4'998'211'506},                      // 91
      {131071, 0, 131'024'105'050'194},           // 2385492
      {1, 60 * kMs, 1'043'582'622},               // started within tick 1: ends at tick 19
      {1, 36'000'000 * kMs, 36'000'964'037'339},  // ten hours in: tick 655434 + 18
  };
  for (const auto& c : cases) {
    scripted::ScriptedPlatform clock;
    Console timed{clock};
    clock.wait_event(c.start_ns);
    timed.sleep_seconds(c.seconds);
    EXPECT_GE(clock.now_ns(), c.end_ns) << c.seconds;
    EXPECT_LT(clock.now_ns(), c.end_ns + kMs) << c.seconds;
  }
}

TEST_F(WaitsTest, SleepOutsideTheTimedRangeWaitsForAKeyOnly) {
  // Timed sleeps run from 1 to 131071 seconds; these are values just outside that range and the
  // ends of the type.
  for (const std::int32_t seconds : {0, -1, 131072, INT32_MIN, INT32_MAX}) {
    scripted::ScriptedPlatform keys;
    Console waiting{keys};
    const std::int64_t key_time = 400'000 * 1000 * kMs;  // beyond any timed wait
    keys.at(key_time, character_key('k'));
    waiting.sleep_seconds(seconds);
    EXPECT_GE(keys.now_ns(), key_time) << seconds;
    EXPECT_LT(keys.now_ns(), key_time + kMs) << seconds;
  }
}

TEST_F(WaitsTest, KeysAlreadyWaitingDoNotShortenASleep) {
  platform.at(0, character_key('a'));
  console.receive_events();
  platform.at(10 * kMs, character_key('b'));  // pressed before the sleep begins
  // b is now due but not yet received, and it too counts as pressed before the sleep. Tick 0 is
  // still running at 20 ms, so the end remains tick 55.
  platform.wait_event(20 * kMs);
  console.sleep_seconds(3);
  EXPECT_GE(platform.now_ns(), 3'020'897'064);
  EXPECT_EQ(console.keyboard().size(), 2u);
}

TEST_F(WaitsTest, ANewKeyDownEndsTheSleepAndStaysInTheBuffer) {
  platform.at(500 * kMs, character_key('\r'));
  console.sleep_seconds(3);
  EXPECT_LT(platform.now_ns(), 501 * kMs);
  EXPECT_EQ(buffered(), std::vector<KeyEntry>{kEnterEntry});
}

TEST_F(WaitsTest, AReleaseDoesNotEndASleepButAModifierPressDoesAndAddsNothing) {
  platform.at(100 * kMs, {KeyEvent{false, 0x1E, 'a', 0}});
  platform.at(700 * kMs, plain_key(scan::kLeftShift, kShift));
  // The Shift press ends the sleep without leaving a key, so the buffer cannot tell whether a
  // sleep was cut short.
  console.sleep_seconds(3);
  EXPECT_GE(platform.now_ns(), 700 * kMs);
  EXPECT_LT(platform.now_ns(), 701 * kMs);
  EXPECT_TRUE(console.keyboard().empty());
}

TEST_F(WaitsTest, ReadCharGivesTheCharacterOrTheNulCode) {
  platform.type("\r");
  platform.when_waiting(plain_key(scan::kLeft));
  platform.when_waiting(plain_key(scan::kBreak, kCtrl));
  platform.type("\x82");
  EXPECT_EQ(console.read_char(), "\r");
  EXPECT_EQ(console.read_char(), std::string(1, '\0'));
  EXPECT_EQ(console.read_char(), std::string(1, '\0')) << "a break request";
  EXPECT_EQ(console.read_char(), "\x82");
  EXPECT_THROW(console.read_char(), ProgramEnd) << "input that has ended ends the program";
}

TEST_F(WaitsTest, ReadCharLeavesAPauseRequestForTheNextStatement) {
  platform.when_waiting(plain_key(scan::kNumLock, kCtrl));
  platform.type("x");
  // The pause key gives no character: read_char waits on for x and leaves the request pending,
  // unlike next_line_key, which serves it.
  EXPECT_EQ(console.read_char(), "x");
  EXPECT_TRUE(console.keyboard().take_pause_request());
}

TEST_F(WaitsTest, PollKeyReturnsAtOnceAndSkipsBreakRequests) {
  platform.at(1000 * kMs, character_key('y'));  // keeps the input open
  EXPECT_EQ(console.poll_key(), "");
  EXPECT_FALSE(platform.script_exhausted()) << "polling never waits";
  platform.at(0, plain_key(scan::kF1));
  platform.at(0, plain_key(scan::kBreak, kCtrl));
  platform.at(0, character_key('z'));
  platform.at(0, plain_key(scan::kBreak, kCtrl));
  // F1 gives NUL and its code, 59. The break before z and the one after it are both discarded, so
  // the third poll finds nothing.
  EXPECT_EQ(console.poll_key(), std::string({'\0', 59}));
  EXPECT_EQ(console.poll_key(), "z");
  EXPECT_EQ(console.poll_key(), "");
  EXPECT_TRUE(console.keyboard().empty());
}

TEST_F(WaitsTest, PollingInputThatHasEndedEndsTheProgram) {
  platform.type("k");
  // This wait uses up the script before k is read: the first poll still gives k, and the next,
  // with nothing left to come, ends the program.
  platform.wait_event(std::nullopt);
  EXPECT_EQ(console.poll_key(), "k");
  EXPECT_THROW(console.poll_key(), ProgramEnd);
}

TEST_F(WaitsTest, NextLineKeyServesThePauseWhileItWaits) {
  platform.when_waiting(plain_key(scan::kNumLock, kCtrl));
  platform.type("A");
  platform.type("B");
  EXPECT_EQ(console.next_line_key(), (KeyEntry{KeyEntry::Kind::Character, 'B'}))
      << "the A that ended the pause is dropped";
}

TEST_F(WaitsTest, WaitIgnoringKeysLastsItsTimeAndKeepsTheKeys) {
  platform.at(10 * kMs, character_key('q'));
  // r is due as soon as the wait blocks, ahead of q at 10 ms, which is why it comes first below.
  platform.type("r");
  console.wait_ignoring_keys(250 * kMs);
  EXPECT_GE(platform.now_ns(), 250 * kMs);
  EXPECT_LT(platform.now_ns(), 251 * kMs);
  EXPECT_EQ(buffered(), (std::vector<KeyEntry>{{KeyEntry::Kind::Character, 'r'},
                                               {KeyEntry::Kind::Character, 'q'}}));
}

TEST_F(WaitsTest, WaitsShowTheScreenBeforeBlocking) {
  console.screen().output("Hi");
  platform.when_waiting([&] { EXPECT_EQ(platform.trimmed_row(1), "Hi"); });
  platform.type("k");
  console.read_char();
  EXPECT_EQ(platform.trimmed_row(1), "Hi");
}

}  // namespace
}  // namespace pelimora
