/*
 * Plays a recorded session back on a clock that counts ticks. The clock moves in two ways:
 * poll_event adds one tick per call, and wait_event jumps ahead through advance_to, which spends
 * real time according to the viewer's speed. Keys and times of day are handed out in recorded
 * order, each through its own index. finish leaves by throwing ReplayFinished, so nothing after it
 * runs.
 */
#include "platform/sessions/tick_replay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelimora::sessions {

TickReplay::TickReplay(Platform& inner, SessionHeader header, TickRecording recording,
                       std::optional<double> speed)
    : SessionReplay(inner),
      header_(std::move(header)),
      recording_(std::move(recording)),
      viewer_(speed) {}

TimeOfDay TickReplay::time_of_day() {
  // A recording cut short by a crash may lack the last ones: the start's plus the clock then.
  if (next_time_ < recording_.times.size()) return recording_.times[next_time_++];
  return time_of_day_at(header_.start_time, tick_);
}

std::optional<KeyEvent> TickReplay::poll_event() {
  ++tick_;
  if (viewer_.look_due()) viewer_.serve(inner());
  if (!keys_left()) {
    const bool ends_here = recording_.end != SessionEnd::Closed && recording_.end_tick;
    // The poll on the end tick itself still returns; the one after it finishes.
    if (ends_here && tick_ > *recording_.end_tick) finish();
    return std::nullopt;
  }
  if (recording_.keys[next_].tick > tick_) return std::nullopt;
  viewer_.key_taken();
  return recording_.keys[next_++].event;
}

WaitOutcome TickReplay::wait_event(std::optional<std::int64_t> deadline_ns) {
  const std::optional<std::int64_t> until = deadline_tick(deadline_ns);
  if (until && *until <= tick_) return WaitOutcome::Ready;
  if (keys_left()) {
    // The live wait ended just before the key's tick, or timed out first.
    const std::int64_t before_key = recording_.keys[next_].tick - 1;
    // Stops one tick short because the next poll_event adds it: for a key at tick 500 the wait
    // ends at 499. The max keeps the clock from going back when that tick has passed.
    advance_to(!until || before_key <= *until ? std::max(tick_, before_key) : *until);
    return WaitOutcome::Ready;
  }
  const std::optional<std::int64_t> end = recording_.end_tick;
  if (end && recording_.end == SessionEnd::Closed && (!until || *end < *until)) {
    advance_to(std::max(tick_, *end));
    return WaitOutcome::InputEnded;
  }
  // With nothing more recorded, the program is left where the learner's run ended.
  if (!until) finish();
  if (end && *until > *end) {
    advance_to(std::max(tick_, *end));
    finish();
  }
  advance_to(*until);
  return WaitOutcome::Ready;
}

bool TickReplay::input_ended() {
  return recording_.end == SessionEnd::InputEnded && !keys_left() &&
         tick_ >= recording_.end_tick.value_or(0);
}

void TickReplay::advance_to(std::int64_t tick) {
  viewer_.serve(inner());
  while (tick_ < tick) {
    if (viewer_.paused()) {
      viewer_.wait_while_paused(inner());
      viewer_.serve(inner());
      continue;
    }
    if (viewer_.unpaced()) {
      tick_ = tick;
      break;
    }
    const double speed = *viewer_.speed();
    const std::int64_t start_ns = inner().elapsed_ns();
    // At speed 2, 10 ticks take the real time of 5. Rounding up keeps the wait from being too
    // short.
    const auto left_ns = static_cast<std::int64_t>(
        std::ceil(static_cast<double>((tick - tick_) * kNsPerTick) / speed));
    ReplayViewer::wait_until(inner(), start_ns + left_ns);
    const std::int64_t passed_ns = inner().elapsed_ns() - start_ns;
    if (passed_ns >= left_ns) {
      tick_ = tick;
    } else {
      // The wait returned early: only whole ticks already played are counted, and the loop works
      // out the rest at the speed then set.
      const auto passed_ticks =
          static_cast<std::int64_t>(static_cast<double>(passed_ns) * speed / kNsPerTick);
      tick_ = std::min(tick, tick_ + passed_ticks);
    }
    viewer_.serve(inner());
  }
}

}  // namespace pelimora::sessions
