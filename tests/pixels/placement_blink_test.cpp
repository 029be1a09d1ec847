/*
 * Checks two calculations that decide how the picture is shown: where it lies in a window, and
 * when the cursor and blinking text turn on or off. Both get their window sizes or times as
 * arguments, so no window is opened and no test waits.
 */
#include <gtest/gtest.h>

#include "platform/pixels/blink.hpp"
#include "platform/pixels/placement.hpp"

namespace pelimora::pixels {
namespace {

// At 1920x1080 the width allows 2.05 times 936 and the height 2.7 times 400. The smaller, cut to
// 2, gives 1872x800, with (1920 - 1872) / 2 = 24 at the left and 140 above.
TEST(PlacePictureTest, LargestWholeFactorCentredOrShrunkToFit) {
  const struct {
    const char* name;
    int window_width, window_height;
    // Output pixels per window unit; the expected rectangle is in output pixels.
    float ratio;
    PixelRect expected;
  } cases[] = {
      {"exact fit", 936, 400, 1.0f, {0, 0, 936, 400}},
      {"a little larger: centred at 1", 1000, 500, 1.0f, {32, 50, 936, 400}},
      {"twice as large", 1872, 800, 1.0f, {0, 0, 1872, 800}},
      {"the height limits", 1920, 1080, 1.0f, {24, 140, 1872, 800}},
      {"the width limits", 2000, 4000, 1.0f, {64, 1600, 1872, 800}},
      {"HiDPI: twice the pixels of the window", 936, 400, 2.0f, {0, 0, 1872, 800}},
      {"smaller: shrunk, aspect kept", 468, 400, 1.0f, {0, 100, 468, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_picture(936, 400, c.window_width, c.window_height, c.ratio), c.expected)
        << c.name;
  }
  EXPECT_EQ(whole_scale(936, 400, 3000, 1300), 3);
  // Never below 1, even where the picture does not fit: shrinking is place_picture()'s part.
  EXPECT_EQ(whole_scale(936, 400, 100, 100), 1);
}

constexpr std::int64_t kSecond = 1'000'000'000;
// The first nanosecond of frame 8 at 70 Hz: 8/70 s, rounded up.
constexpr std::int64_t kEightFrames = 114'285'715;

// The first flag is the cursor's, the second the text's; together they repeat every 32 frames.
TEST(BlinkTest, CursorTurnsEvery8FramesAndTextEvery16At70Hz) {
  EXPECT_EQ(blink_phase(0), (BlinkPhase{true, true}));
  EXPECT_EQ(blink_phase(kEightFrames - 1), (BlinkPhase{true, true}));
  EXPECT_EQ(blink_phase(kEightFrames), (BlinkPhase{false, true}));
  EXPECT_EQ(blink_phase(2 * kEightFrames), (BlinkPhase{true, false}));
  EXPECT_EQ(blink_phase(3 * kEightFrames), (BlinkPhase{false, false}));
  EXPECT_EQ(blink_phase(4 * kEightFrames), (BlinkPhase{true, true}));
  // 70 frames a second: after 4 s (280 frames, 35 cursor phases) both are off; after 16 s
  // (1120 frames) the cycles start again, however long the run.
  EXPECT_EQ(blink_phase(4 * kSecond), (BlinkPhase{false, false}));
  EXPECT_EQ(blink_phase(16 * kSecond), (BlinkPhase{true, true}));
  EXPECT_EQ(blink_phase(16 * kSecond + kEightFrames), (BlinkPhase{false, true}));
  // Frame 31 of a cycle that starts at 1 000 000 s.
  EXPECT_EQ(blink_phase(1'000'000 * kSecond + 457'142'857), (BlinkPhase{false, false}));
  // One nanosecond later frame 32 begins, and with it a new cycle.
  EXPECT_EQ(blink_phase(1'000'000 * kSecond + 457'142'858), (BlinkPhase{true, true}));
}

TEST(BlinkTest, TheNextTurnIsTheFirstInstantOfTheNextPhase) {
  EXPECT_EQ(next_blink_turn_ns(0), kEightFrames);
  EXPECT_EQ(next_blink_turn_ns(kEightFrames - 1), kEightFrames);
  // 16/70 s rounded up by itself, one less than 2 * kEightFrames: rounding must not add up from
  // turn to turn.
  EXPECT_EQ(next_blink_turn_ns(kEightFrames), 228'571'429);
  EXPECT_EQ(next_blink_turn_ns(4 * kSecond - 1), 4 * kSecond);
  for (std::int64_t t : {0LL, 5LL, 114'285'714LL, 987'654'321LL, 12'345'678'901LL}) {
    const std::int64_t turn = next_blink_turn_ns(t);
    // Pins the turn to the nanosecond: the old phase lasts until just before it.
    EXPECT_EQ(blink_phase(turn - 1), blink_phase(t)) << t;
    EXPECT_NE(blink_phase(turn), blink_phase(t)) << t;
  }
}

}  // namespace
}  // namespace pelimora::pixels
