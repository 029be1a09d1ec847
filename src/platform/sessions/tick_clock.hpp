#pragma once
// The virtual clock of format 1 recordings, which their replay gives the program as the recorded
// run had it, so that the replay is exact. It counts ticks of a microsecond from the start and
// moves only at the platform's calls:
// - each poll for a key costs one tick, so every key is taken at a tick of its own, and a loop
//   that polls without waiting still lets time pass;
// - a wait that times out ends exactly at its deadline's tick;
// - a wait that a key ends ends at the tick before the one at which the key is taken;
// Only the keys with their ticks, and the times of day that the program reads, come from outside.

#include <cstdint>
#include <optional>

#include "console/platform.hpp"

namespace pelimora::sessions {

inline constexpr std::int64_t kNsPerTick = 1000;

// The first tick at or after a deadline.
inline std::int64_t tick_at_or_after(std::int64_t deadline_ns) {
  return deadline_ns <= 0 ? 0 : (deadline_ns + kNsPerTick - 1) / kNsPerTick;
}

inline std::optional<std::int64_t> deadline_tick(std::optional<std::int64_t> deadline_ns) {
  if (!deadline_ns) return std::nullopt;
  return tick_at_or_after(*deadline_ns);
}

// The time of day at a tick of a run that started at start (a replay's, past the times of day
// it has).
inline TimeOfDay time_of_day_at(const TimeOfDay& start, std::int64_t tick) {
  constexpr std::int64_t kTicksPerHundredth = 10'000;
  constexpr std::int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;
  const std::int64_t start_hundredths =
      ((start.hours * 60LL + start.minutes) * 60 + start.seconds) * 100 + start.hundredths;
  const std::int64_t now = (start_hundredths + tick / kTicksPerHundredth) % kHundredthsPerDay;
  return TimeOfDay{static_cast<int>(now / 360'000), static_cast<int>(now / 6000 % 60),
                   static_cast<int>(now / 100 % 60), static_cast<int>(now % 100)};
}

}  // namespace pelimora::sessions
