/*
 * Turns the front end's keys into changes of a replay's pace. serve takes the keys that are
 * waiting and changes speed and pause, the two waits return at the viewer's next key, and
 * key_taken turns a run to the next key into a pause.
 */
#include "platform/sessions/replay_viewer.hpp"

#include <algorithm>
#include <utility>

namespace pelimora::sessions {
namespace {

constexpr std::uint16_t kEscapeScan = 0x01;
constexpr std::uint16_t kRightScan = 0xE04D;

}  // namespace

bool ReplayViewer::serve(Platform& inner) {
  looks_since_served_ = 0;
  bool changed = false;
  while (const std::optional<KeyEvent> key = inner.poll_event()) {
    if (!key->pressed) continue;
    if (key->scan_code == kEscapeScan) throw ReplayFinished{};
    if (key->scan_code == kRightScan) {
      to_next_key_ = true;
      paused_ = false;
    } else if (key->character == ' ') {
      paused_ = !paused_;
    } else if (key->character == '+') {
      // From 32 the speed goes to 64, and from 64 to none, which is unpaced.
      speed_ = speed_ && *speed_ < kFastestPacedReplay ? std::optional(*speed_ * 2) : std::nullopt;
    } else if (key->character == '-') {
      // Unpaced steps down to 64 first; 0.25 stays 0.25.
      speed_ = speed_ ? std::max(kSlowestReplay, *speed_ / 2) : kFastestPacedReplay;
    } else {
      continue;
    }
    changed = true;
  }
  return changed;
}

void ReplayViewer::wait_until(Platform& inner, std::int64_t deadline_ns) {
  if (inner.wait_event(deadline_ns) == WaitOutcome::InputEnded) throw ReplayFinished{};
}

bool ReplayViewer::wait_while_paused(Platform& inner) {
  if (!paused_ || inner.wait_event(std::nullopt) != WaitOutcome::InputEnded) return false;
  paused_ = false;
  return true;
}

void ReplayViewer::key_taken() {
  if (std::exchange(to_next_key_, false)) paused_ = true;
}

}  // namespace pelimora::sessions
