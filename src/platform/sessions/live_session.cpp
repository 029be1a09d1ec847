/*
 * Stands between the program and a live platform and records, with the looks made since the last
 * event, what the program takes from it. A wait may fetch a key before the program asks for it;
 * the key then stays in pending_ until poll_event() hands it over and records it.
 */
#include "platform/sessions/live_session.hpp"

#include <algorithm>
#include <utility>

namespace pelimora::sessions {

LiveSession::LiveSession(Platform& inner, LineSink record)
    : ForwardingPlatform(inner), record_(std::move(record)), start_time_(inner.time_of_day()) {}

void LiveSession::record_header(SessionHeader header) {
  header.start_time = start_time_;
  if (record_) record_(header_line(header));
}

void LiveSession::record(SessionEvent event) {
  // The count restarts even when there is no sink to record to.
  event.looks = std::exchange(looks_, 0);
  if (!record_) return;
  event.time_ns = inner().elapsed_ns();
  record_(event_line(event));
}

void LiveSession::record_end(SessionEnd how) {
  // The first end stands: once the input's end is recorded, a later call adds no second line.
  if (end_recorded_) return;
  end_recorded_ = true;
  SessionEvent end;
  end.kind = SessionEvent::Kind::End;
  end.end = input_end_.value_or(how);
  record(end);
}

void LiveSession::input_end_seen(SessionEnd how) {
  if (input_end_) return;
  input_end_ = how;
  record_end(how);
}

std::int64_t LiveSession::elapsed_ns() {
  ++looks_;
  // The inner clock is read again just after a call that set clock_moves_; reads in between return
  // the same time, as they will in a replay.
  if (std::exchange(clock_moves_, false)) now_ns_ = std::max(now_ns_, inner().elapsed_ns());
  if (deadline_ns_ && now_ns_ >= *deadline_ns_) {
    // Cleared so that one wait gives at most one timeout event.
    deadline_ns_.reset();
    SessionEvent timeout;
    timeout.kind = SessionEvent::Kind::Timeout;
    record(timeout);
  }
  return now_ns_;
}

TimeOfDay LiveSession::time_of_day() {
  clock_moves_ = true;
  SessionEvent read;
  read.kind = SessionEvent::Kind::TimeOfDay;
  read.time = inner().time_of_day();
  record(read);
  return read.time;
}

std::optional<KeyEvent> LiveSession::poll_event() {
  ++looks_;
  std::optional<KeyEvent> event = std::exchange(pending_, std::nullopt);
  if (!event) event = inner().poll_event();
  if (event) {
    SessionEvent key;
    key.key = *event;
    record(key);
  }
  return event;
}

WaitOutcome LiveSession::wait_event(std::optional<std::int64_t> deadline_ns) {
  clock_moves_ = true;
  deadline_ns_ = deadline_ns;
  if (pending_) return WaitOutcome::Ready;
  // It ends only at a key, the deadline or the input's end: the front end's other wake-ups would
  // be looks that a replay does not make.
  while (!deadline_ns || inner().elapsed_ns() < *deadline_ns) {
    if (inner().wait_event(deadline_ns) == WaitOutcome::InputEnded) {
      input_end_seen(SessionEnd::Closed);
      return WaitOutcome::InputEnded;
    }
    // Fetching the key here is not a look by the program; it counts when poll_event() delivers it.
    pending_ = inner().poll_event();
    if (pending_) break;
  }
  return WaitOutcome::Ready;
}

bool LiveSession::input_ended() {
  clock_moves_ = true;
  // A key not yet taken holds back the end of the input, or it would be lost.
  if (pending_ || !inner().input_ended()) return false;
  input_end_seen(SessionEnd::InputEnded);
  return true;
}

}  // namespace pelimora::sessions
