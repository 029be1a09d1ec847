#include "platform/pixels/blink.hpp"

namespace pelimora::pixels {
namespace {

constexpr std::int64_t kRefreshHz = 70;
constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kFramesPerCursorPhase = 8;
constexpr std::int64_t kFramesPerTextPhase = 16;

// Split in whole seconds and the rest, so that no product overflows.
std::int64_t frame_at(std::int64_t ns) {
  return ns / kSecondNs * kRefreshHz + ns % kSecondNs * kRefreshHz / kSecondNs;
}

// The first nanosecond of a frame.
std::int64_t start_of_frame(std::int64_t frame) {
  const std::int64_t within = frame % kRefreshHz * kSecondNs;
  return frame / kRefreshHz * kSecondNs + (within + kRefreshHz - 1) / kRefreshHz;
}

}  // namespace

BlinkPhase blink_phase(std::int64_t elapsed_ns) {
  const std::int64_t frame = frame_at(elapsed_ns < 0 ? 0 : elapsed_ns);
  return {frame / kFramesPerCursorPhase % 2 == 0, frame / kFramesPerTextPhase % 2 == 0};
}

std::int64_t next_blink_turn_ns(std::int64_t elapsed_ns) {
  const std::int64_t frame = frame_at(elapsed_ns < 0 ? 0 : elapsed_ns);
  return start_of_frame((frame / kFramesPerCursorPhase + 1) * kFramesPerCursorPhase);
}

}  // namespace pelimora::pixels
