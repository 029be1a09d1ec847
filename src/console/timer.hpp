#pragma once
// The PC timer: 1193182 / 65536 ticks a second (about 18.2), counted from the start of the run.

#include <cstdint>

namespace pelimora::timer {

// The time of tick k in nanoseconds: ceil(k x 65536e9 / 1193182).
std::int64_t tick_time_ns(std::int64_t tick);
// The number of the last tick at or before the given time.
std::int64_t tick_at(std::int64_t time_ns);
// How many ticks a wait of whole seconds lasts: 18 a second plus a fifth of the count, rounded.
std::int64_t ticks_for_seconds(std::int32_t seconds);

}  // namespace pelimora::timer
