/*
 * Feeds a recorded run back to the program, one event after another. elapsed_ns() and poll_event()
 * count looks; once the count reaches that of the next event, take() waits for its recorded time,
 * hands it over and starts the count again. Pacing runs on the inner platform's clock through a
 * pair of anchors, apart from decision_ns_, which the program reads. finish() leaves the replay by
 * throwing ReplayFinished.
 */
#include "platform/sessions/event_replay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/sessions/tick_clock.hpp"

namespace pelimora::sessions {
namespace {

using Kind = SessionEvent::Kind;

}  // namespace

EventReplay::EventReplay(Platform& inner, SessionHeader header, std::vector<SessionEvent> events,
                         std::optional<double> speed)
    : SessionReplay(inner),
      header_(std::move(header)),
      events_(std::move(events)),
      viewer_(speed),
      anchor_ns_(inner.elapsed_ns()) {}

bool EventReplay::due(Kind kind) const {
  const SessionEvent* next = next_event();
  // The count may already be past the event's: a key recorded at look 5 is still due at look 6 if
  // look 5 was a read of the clock.
  return next != nullptr && next->kind == kind && looks_ >= next->looks;
}

void EventReplay::skip_passed(Kind takeable) {
  for (const SessionEvent* next = next_event();
       next != nullptr && next->kind != takeable && next->kind != Kind::End && looks_ > next->looks;
       next = next_event()) {
    // Surplus looks carry over to the next event: 7 looks against a passed event's 5 leave 2.
    looks_ -= next->looks;
    ++next_;
  }
}

std::int64_t EventReplay::elapsed_ns() {
  ++looks_;
  skip_passed(Kind::Timeout);
  if (due(Kind::Timeout)) {
    take();
    // The maximum keeps the program's clock from going back when this deadline lies before an
    // earlier one.
    if (deadline_ns_) decision_ns_ = std::max(decision_ns_, *deadline_ns_);
    deadline_ns_.reset();
  }
  return decision_ns_;
}

TimeOfDay EventReplay::time_of_day() {
  if (const SessionEvent* next = next_event(); next != nullptr && next->kind == Kind::TimeOfDay) {
    return take().time;
  }
  // A recording cut short by a crash may lack the last ones: the start's plus the replay's time.
  return time_of_day_at(header_.start_time, log_time_ns() / kNsPerTick);
}

std::optional<KeyEvent> EventReplay::poll_event() {
  ++looks_;
  if (viewer_.look_due()) pace_to(time_of_looks());
  skip_passed(Kind::Key);
  if (due(Kind::Key)) {
    const KeyEvent key = take().key;
    viewer_.key_taken();
    return key;
  }
  // The learner's run ended here (by itself, or stopped by a signal).
  if (const SessionEvent* next = next_event();
      next != nullptr && next->kind == Kind::End && looks_ > next->looks) {
    // The count must be exceeded here, not just reached, which leaves wait_event() or
    // input_ended() the chance to report an end at its exact count.
    finish();
  }
  return std::nullopt;
}

WaitOutcome EventReplay::wait_event(std::optional<std::int64_t> deadline_ns) {
  deadline_ns_ = deadline_ns;
  if (deadline_ns && *deadline_ns <= decision_ns_) return WaitOutcome::Ready;
  const SessionEvent* next = next_event();
  // With nothing more recorded, the program is left where the learner's run ended.
  if (next == nullptr) finish();
  if (next->kind != Kind::End) {
    // What ends this wait comes next: it lasts until then.
    pace_to(next->time_ns);
    // Nothing is taken yet: the event stays next until a look of the right kind reaches its count.
    return WaitOutcome::Ready;
  }
  if (next->end != SessionEnd::Closed) finish();
  if (ended_) return WaitOutcome::InputEnded;
  // The program still owes looks before the recorded end, so it is sent back to make them.
  if (looks_ < next->looks) return WaitOutcome::Ready;
  take();
  return WaitOutcome::InputEnded;
}

bool EventReplay::input_ended() {
  if (!due(Kind::End) || next_event()->end != SessionEnd::InputEnded) return false;
  if (!ended_) take();
  return true;
}

const SessionEvent& EventReplay::take() {
  const SessionEvent& event = events_[next_];
  pace_to(event.time_ns);
  last_recorded_ns_ = std::max(last_recorded_ns_, event.time_ns);
  // Unpaced, the replay's time starts again from each event's.
  if (viewer_.unpaced()) count_from(last_recorded_ns_);
  looks_ = 0;
  // The end stays the next event, so later waits still find it and answer from ended_.
  if (event.kind == Kind::End) {
    ended_ = true;
  } else {
    ++next_;
  }
  return event;
}

void EventReplay::finish() {
  if (const SessionEvent* next = next_event(); next != nullptr) pace_to(next->time_ns);
  throw ReplayFinished{};
}

std::int64_t EventReplay::time_of_looks() const {
  const SessionEvent* next = next_event();
  if (next == nullptr || next->looks == 0) return last_recorded_ns_;
  // With the last event at 2 s and the next at 4 s after 10 looks, 5 looks give 3 s. The cap keeps
  // extra looks from running past the next event.
  const double share =
      std::min(1.0, static_cast<double>(looks_) / static_cast<double>(next->looks));
  return last_recorded_ns_ +
         static_cast<std::int64_t>(share * static_cast<double>(next->time_ns - last_recorded_ns_));
}

std::int64_t EventReplay::log_time_ns() {
  const double rate = viewer_.paused() ? 0 : viewer_.speed().value_or(1);
  const auto passed = static_cast<double>(inner().elapsed_ns() - anchor_ns_) * rate;
  // At speed 2, 3 s on the inner clock after an anchor at 10 s give 16 s, before the limits below
  // are applied.
  std::int64_t time = anchor_recorded_ns_ + static_cast<std::int64_t>(passed);
  if (const SessionEvent* next = next_event()) time = std::min(time, next->time_ns);
  return std::max(time, last_recorded_ns_);
}

void EventReplay::pace_to(std::int64_t recorded_ns) {
  for (;;) {
    serve_viewer();
    hold_while_paused();
    if (viewer_.unpaced()) return;
    // The target is worked out anew on each round, because serving the viewer may move the
    // anchors. At speed 2, an event 3 s past the anchor is due 1.5 s after it.
    const double ahead = static_cast<double>(recorded_ns - anchor_recorded_ns_) / *viewer_.speed();
    const std::int64_t target = anchor_ns_ + static_cast<std::int64_t>(std::ceil(ahead));
    if (inner().elapsed_ns() >= target) return;
    ReplayViewer::wait_until(inner(), target);
  }
}

void EventReplay::serve_viewer() {
  // Read before serve(), which may change the speed. Without the new anchor, 10 s already passed
  // at speed 1 would count as 20 s once the speed is 2.
  const std::int64_t now = log_time_ns();
  if (viewer_.serve(inner())) count_from(now);
}

void EventReplay::hold_while_paused() {
  while (viewer_.paused()) {
    const std::int64_t now = log_time_ns();
    if (viewer_.wait_while_paused(inner())) count_from(now);
    serve_viewer();
  }
}

void EventReplay::count_from(std::int64_t recorded_ns) {
  anchor_recorded_ns_ = recorded_ns;
  anchor_ns_ = inner().elapsed_ns();
}

}  // namespace pelimora::sessions
