#pragma once
// Time for the Linux platform: the monotonic clock counted from the start of the run, and the
// local time of day.

#include <cstdint>

#include "console/platform.hpp"

namespace pelimora::posix {

class MonotonicClock {
 public:
  MonotonicClock();
  // Nanoseconds since construction.
  std::int64_t elapsed_ns() const;
  // The same instant as an absolute CLOCK_MONOTONIC reading, which another process can compare
  // with its own (the start-up time that the window benchmark measures).
  std::int64_t absolute_ns(std::int64_t elapsed) const { return start_ns_ + elapsed; }

 private:
  std::int64_t start_ns_;
};

TimeOfDay local_time_of_day();

}  // namespace pelimora::posix
