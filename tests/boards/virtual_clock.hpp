#pragma once
// The time of a link's test: moved on by the deadlines that the link gives, as its drivers (the
// Linux serial output, the page) move it, so that every timer fires at its own time.

#include <algorithm>
#include <cstdint>

#include "platform/boards/byte_link.hpp"

namespace pelimora::boards {

// Moves `now` on by `ns`, firing the link's timers due on the way.
inline void let_time_pass(LinkProtocol& link, std::int64_t& now, std::int64_t ns) {
  const std::int64_t end = now + ns;
  while (auto deadline = link.next_deadline_ns()) {
    if (*deadline > end) break;
    now = std::max(now, *deadline);
    link.advance(now);
  }
  now = end;
  link.advance(now);
}

}  // namespace pelimora::boards
