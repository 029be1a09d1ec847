#pragma once
// The clock that the LED log and trace of a replay take their times from: the replay's own,
// which the recorded real times set right at each recorded event.

#include <cstdint>

namespace pelimora::sessions {

class LogClock {
 public:
  virtual ~LogClock() = default;
  // Nanoseconds of the recorded run.
  virtual std::int64_t log_time_ns() = 0;
};

}  // namespace pelimora::sessions
