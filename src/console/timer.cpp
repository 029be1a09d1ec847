/*
 * Converts between tick numbers and nanoseconds, rounding times up and ticks down, so that
 * tick_at(tick_time_ns(k)) gives k back for k from 0.
 */
#include "console/timer.hpp"

namespace pelimora::timer {
namespace {

// In 64 bits the products below would overflow after about two hours of run time.
__extension__ using Int128 = __int128;

constexpr Int128 kTimerHz = 1193182;
constexpr Int128 kNsPerTickNumerator = Int128{65536} * 1'000'000'000;

}  // namespace

std::int64_t tick_time_ns(std::int64_t tick) {
  const Int128 scaled = Int128{tick} * kNsPerTickNumerator;
  return static_cast<std::int64_t>((scaled + kTimerHz - 1) / kTimerHz);
}

std::int64_t tick_at(std::int64_t time_ns) {
  return static_cast<std::int64_t>(Int128{time_ns} * kTimerHz / kNsPerTickNumerator);
}

// 8 seconds last 144 + 1 + 1 = 146 ticks.
std::int64_t ticks_for_seconds(std::int32_t seconds) {
  const std::int64_t fifths = seconds / 5;
  const std::int64_t rest = seconds % 5;
  return 18 * std::int64_t{seconds} + fifths + (rest >= 3 ? 1 : 0);
}

}  // namespace pelimora::timer
