/*
 * Reads the system's clocks; elapsed time uses the monotonic one, which setting the time of day
 * does not move.
 */
#include "platform/posix/clock.hpp"

#include <time.h>

namespace pelimora::posix {
namespace {

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so that the product is computed in 64 bits.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

MonotonicClock::MonotonicClock() : start_ns_(monotonic_ns()) {}

std::int64_t MonotonicClock::elapsed_ns() const {
  return monotonic_ns() - start_ns_;
}

TimeOfDay local_time_of_day() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  // Nanoseconds to hundredths: 987'654'321 gives 98.
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace pelimora::posix
