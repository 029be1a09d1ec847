#pragma once
// Deadlines as every front end's waits keep them: nanoseconds on the run's clock, or none.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace pelimora::front_end {

// The earlier of two deadlines, either of which may be absent.
inline std::optional<std::int64_t> earliest(std::optional<std::int64_t> a,
                                            std::optional<std::int64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace pelimora::front_end
