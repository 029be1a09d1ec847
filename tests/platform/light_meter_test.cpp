/*
 * Checks how LightMeter turns timed byte writes into a brightness for each of eight LEDs: the part
 * of the time since the previous take for which the LED's bit was set. Times are passed in as
 * nanoseconds, so nothing sleeps. Each table case opens its interval with a take at 0, records its
 * writes and compares the next take; the other tests chain several takes on one meter.
 */
#include "platform/front_end/light_meter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pelimora::front_end {
namespace {

constexpr std::int64_t kMs = 1'000'000;

struct Write {
  std::int64_t time_ns;
  std::uint8_t byte;
};

TEST(LightMeterTest, GivesEachLedsShareOfTimeLitSinceTheLastTake) {
  struct Case {
    const char* name;
    std::vector<Write> writes;  // after a take at 0
    std::int64_t take_ns;
    std::array<float, 8> shares;
  };
  // Share 0 belongs to the lowest bit, so 33 = 32 + 1 lights shares 0 and 5. A 1 written at 4 ms
  // is lit for 12 of 16 ms, 0.75. The shares are exact binary fractions, so they can be compared
  // with ==.
  const Case cases[] = {
      {"nothing written: all dark", {}, 16 * kMs, {}},
      {"a steady byte shows exactly its bits", {{0, 33}}, 16 * kMs, {1, 0, 0, 0, 0, 1, 0, 0}},
      {"a byte written mid-frame", {{4 * kMs, 1}}, 16 * kMs, {0.75f, 0, 0, 0, 0, 0, 0, 0}},
      {"a chaser faster than the frame lights all eight",
       {{0, 1},
        {2 * kMs, 2},
        {4 * kMs, 4},
        {6 * kMs, 8},
        {8 * kMs, 16},
        {10 * kMs, 32},
        {12 * kMs, 64},
        {14 * kMs, 128}},
       16 * kMs,
       {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f}},
      {"a write that claims an earlier time counts from the last",
       {{8 * kMs, 255}, {4 * kMs, 15}},
       16 * kMs,
       {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0}},
      {"an empty interval shows the current byte",
       {{0, 255}, {0, 128}},
       0,
       {0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightMeter meter;
    meter.take(0);
    for (const Write& write : c.writes) meter.record(write.time_ns, write.byte);
    EXPECT_EQ(meter.take(c.take_ns), c.shares);
  }
}

TEST(LightMeterTest, StartsEachMeasurementAfreshWithTheCurrentByte) {
  LightMeter meter;
  meter.record(0, 0xF0);
  meter.record(10 * kMs, 0x0F);
  EXPECT_EQ(meter.take(20 * kMs), (std::array<float, 8>{.5f, .5f, .5f, .5f, .5f, .5f, .5f, .5f}));
  // No write falls in this interval: the 0x0F left from the one before fills it whole.
  EXPECT_EQ(meter.take(36 * kMs), (std::array<float, 8>{1, 1, 1, 1, 0, 0, 0, 0}));
}

// After a long steady byte, a new one is only partly seen by the next take: the meter asks for
// one more frame until the LEDs show the byte as it is.
TEST(LightMeterTest, IsSettledOnceATakeShowsTheCurrentByteAsItIs) {
  LightMeter meter;
  EXPECT_TRUE(meter.settled());
  meter.record(10'000 * kMs, 1);
  EXPECT_FALSE(meter.settled());
  // The first interval began at 0, so the bit was lit for 16 of 10,016 ms, about 0.0016.
  EXPECT_LT(meter.take(10'016 * kMs)[0], 0.01f);
  EXPECT_FALSE(meter.settled());
  EXPECT_EQ(meter.take(10'032 * kMs)[0], 1.0f);
  EXPECT_TRUE(meter.settled());
  meter.record(10'040 * kMs, 1);  // the same byte again changes nothing
  EXPECT_TRUE(meter.settled());
}

}  // namespace
}  // namespace pelimora::front_end
