#pragma once
// The VGA's blinking, from its 70 Hz refresh: the cursor on a 16-frame cycle (8 frames on,
// 8 off, about 0.11 s each), blinking text on a 32-frame cycle (about 0.23 s each).

#include <cstdint>

namespace pelimora::pixels {

struct BlinkPhase {
  bool cursor_on = true;
  bool text_on = true;
  friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};

// The phase at a time since the start of the run (both on at 0).
BlinkPhase blink_phase(std::int64_t elapsed_ns);

// The first time after elapsed_ns at which a phase turns.
std::int64_t next_blink_turn_ns(std::int64_t elapsed_ns);

}  // namespace pelimora::pixels
