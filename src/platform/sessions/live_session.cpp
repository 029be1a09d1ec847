#include "platform/sessions/live_session.hpp"

#include <algorithm>
#include <utility>

namespace pelimora::sessions {

LiveSession::LiveSession(Platform& inner, LineSink record)
    : ForwardingPlatform(inner), record_(std::move(record)), start_time_(inner.time_of_day()) {}

void LiveSession::record_header(SessionHeader header) {
  header.start_time = start_time_;
  record(header_line(header));
}

void LiveSession::record_end(SessionEnd how) {
  if (end_recorded_) return;
  end_recorded_ = true;
  record(end_line(tick_, input_end_.value_or(how)));
}

void LiveSession::input_end_seen(SessionEnd how) {
  if (input_end_) return;
  input_end_ = how;
  record_end(how);
}

TimeOfDay LiveSession::time_of_day() {
  const TimeOfDay now = inner().time_of_day();
  record(time_line(tick_, now));
  return now;
}

std::optional<KeyEvent> LiveSession::poll_event() {
  ++tick_;
  std::optional<KeyEvent> event = std::exchange(pending_, std::nullopt);
  if (!event) event = inner().poll_event();
  if (event) record(key_line(tick_, *event));
  return event;
}

WaitOutcome LiveSession::wait_event(std::optional<std::int64_t> deadline_ns) {
  const std::optional<std::int64_t> until = deadline_tick(deadline_ns);
  if (pending_ || (until && *until <= tick_)) return WaitOutcome::Ready;
  // The wait lasts its ticks on the front end's clock from now, whatever time the program took
  // since the last wait.
  const std::int64_t start_tick = tick_;
  const std::int64_t start_ns = inner().elapsed_ns();
  std::optional<std::int64_t> real_deadline;
  if (until) real_deadline = start_ns + (*until - start_tick) * kNsPerTick;
  for (;;) {
    const WaitOutcome outcome = inner().wait_event(real_deadline);
    const std::int64_t now_ns = inner().elapsed_ns();
    const std::int64_t passed = start_tick + (now_ns - start_ns) / kNsPerTick;
    if (outcome == WaitOutcome::InputEnded) {
      // Before the deadline, so that a replay tells this wait from one that timed out.
      tick_ = until ? std::clamp(passed, start_tick, *until - 1) : passed;
      input_end_seen(SessionEnd::Closed);
      return outcome;
    }
    pending_ = inner().poll_event();
    if (pending_) {
      tick_ = until ? std::min(passed, *until) : passed;
      return WaitOutcome::Ready;
    }
    if (real_deadline && now_ns >= *real_deadline) {
      tick_ = *until;
      return WaitOutcome::Ready;
    }
  }
}

bool LiveSession::input_ended() {
  if (pending_ || !inner().input_ended()) return false;
  input_end_seen(SessionEnd::InputEnded);
  return true;
}

}  // namespace pelimora::sessions
