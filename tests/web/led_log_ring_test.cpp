/*
 * Checks that a ring with room for three writes gives them back oldest first, as seconds with six
 * decimals and the byte, and counts those it let go.
 */
#include "platform/web/led_log_ring.hpp"

#include <gtest/gtest.h>

namespace pelimora::web {
namespace {

TEST(LedLogRing, KeepsTheLatestWritesInTheLedLogLineFormatAndCountsTheOthers) {
  LedLogRing log(3);
  EXPECT_EQ(log.text(), "");
  log.append(1'000, 1);
  log.append(2'500'000'000, 255);
  EXPECT_EQ(log.text(), "0.000001 1\n2.500000 255\n");
  EXPECT_EQ(log.dropped(), 0u);
  // Two writes are already in, so byte 2 fills the ring and 3, 4 and 5 push out 1, 255 and 2:
  // three dropped.
  for (std::uint8_t byte = 2; byte <= 5; ++byte) log.append(3'000'000'000 + byte * 1'000, byte);
  EXPECT_EQ(log.text(), "3.000003 3\n3.000004 4\n3.000005 5\n");
  EXPECT_EQ(log.dropped(), 3u);
}

}  // namespace
}  // namespace pelimora::web
