#include <gtest/gtest.h>

#include <cstdint>

#include "game/random_source.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

struct ClockCase {
  TimeOfDay time;
  float seconds;
};

TEST(TimeOfDay, IsTheSingleNearestToTheSecondsWithHundredths) {
  const ClockCase cases[] = {
      {{0, 0, 0, 0}, 0.0f},
      {{12, 0, 0, 0}, 43200.0f},
      {{12, 34, 56, 78}, 45296.78125f},
      // Rounded once from the exact value: a sum in single precision gives 86399.984375.
      {{23, 59, 59, 99}, 86399.9921875f},
  };
  for (const auto& c : cases) {
    scripted::ScriptedPlatform platform;
    platform.set_time_of_day(c.time);
    EXPECT_EQ(time_of_day(platform), c.seconds) << c.time.hours << ":" << c.time.minutes;
  }
}

TEST(SeedRandom, SetsTheMiddleBitsFromThePatternAndKeepsTheLowByte) {
  std::uint32_t state = 0xFFFFFF;
  seed_random(state, 43200.0);
  EXPECT_EQ(state, 0x58E5FFu);
  state = 0x0500AB;
  seed_random(state, 0.0);
  EXPECT_EQ(state, 0x0000ABu);
  // The sign and the exponent take part: -1 is 0xBFF0000000000000.
  seed_random(state, -1.0);
  EXPECT_EQ(state, 0xBFF0ABu);
}

TEST(RandomReal, StepsTheStateAndReturnsItsFraction) {
  std::uint32_t state = 5825792;
  EXPECT_EQ(random_real(state), 9236419.0f / 16777216.0f);
  EXPECT_EQ(state, 9236419u);
  state = 0;
  EXPECT_EQ(random_real(state), 12820163.0f / 16777216.0f);
  EXPECT_EQ(state, 12820163u);
}

TEST(DrawWordIndex, CoversOneToThirtyWithTheProductInDoublePrecision) {
  struct DrawCase {
    std::uint32_t state;
    int index;
  };
  const DrawCase cases[] = {
      {0, 1},
      {16777215, 30},
      {9236419, 17},
      {12820163, 23},
      // r x 30 rounds up to 17 in single precision, but is below it.
      {9507089, 17},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(draw_word_index(static_cast<float>(c.state) / 16777216.0f), c.index) << c.state;
  }
}

}  // namespace
}  // namespace pelimora
