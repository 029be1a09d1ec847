#pragma once
// When to draw: at most one frame per interval, so that a program changing the screen or the LEDs
// faster than a terminal can show them is not slowed down, and the latest state is never lost
// (a change not drawn at once is drawn when the interval is over).

#include <cstdint>
#include <optional>

namespace pelimora::linux_platform {

inline constexpr std::int64_t kFrameIntervalNs = 16'000'000;

class FramePacing {
 public:
  explicit FramePacing(std::int64_t interval_ns = kFrameIntervalNs) : interval_ns_(interval_ns) {}

  // Something changed at now_ns; true when it can be drawn at once.
  bool change(std::int64_t now_ns) {
    pending_ = true;
    return due(now_ns);
  }
  // True when a change waits and its frame may be drawn now.
  bool due(std::int64_t now_ns) const {
    return pending_ && (!last_frame_ns_ || now_ns - *last_frame_ns_ >= interval_ns_);
  }
  // When the waiting change may be drawn; nothing when none waits.
  std::optional<std::int64_t> due_time() const {
    if (!pending_) return std::nullopt;
    return last_frame_ns_ ? *last_frame_ns_ + interval_ns_ : 0;
  }
  // A frame was drawn at now_ns.
  void drawn(std::int64_t now_ns) {
    pending_ = false;
    last_frame_ns_ = now_ns;
  }

 private:
  std::int64_t interval_ns_;
  bool pending_ = false;
  std::optional<std::int64_t> last_frame_ns_;
};

}  // namespace pelimora::linux_platform
