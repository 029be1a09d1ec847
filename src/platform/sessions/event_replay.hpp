#pragma once
// The replay of a recording of events at looks (the current format, see session_record.hpp).
//
// What the program does depends only on what it takes from outside, at the point where it takes
// it: each key at the look at the keyboard that took it, each end of a wait at its deadline at the
// read of the clock that found it, each time of day. The replay counts the program's looks (at
// the keyboard and at the clock) from one recorded event to the next and gives it each event at
// the same count. The clock the program reads is a decision clock: it stays put, so that a wait
// goes on while a key is still to come, and jumps to the deadline of the last timed wait at a
// recorded timeout, so that the wait ends there. The recorded real times pace the replay (at
// the viewer's speed, on the front end's own clock) and set the LED log's times.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sessions/session_replay.hpp"

namespace pelimora::sessions {

class EventReplay final : public SessionReplay {
 public:
  EventReplay(Platform& inner, SessionHeader header, std::vector<SessionEvent> events,
              std::optional<double> speed);

  std::int64_t elapsed_ns() override;
  TimeOfDay time_of_day() override;
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() override;
  // The replay's own clock counted from the recorded time of the last event (at the viewer's
  // speed, still while paused), never past the next one's.
  std::int64_t log_time_ns() override;

 private:
  const SessionEvent* next_event() const {
    return next_ < events_.size() ? &events_[next_] : nullptr;
  }
  // The next event is of the kind and the program has reached its count of looks.
  bool due(SessionEvent::Kind kind) const;
  // Passes over an event that the program went by without taking (a recording that is not this
  // program's run), so that the ones behind it still come.
  void skip_passed(SessionEvent::Kind takeable);
  // Takes the next event at its recorded time, at the replay's pace.
  const SessionEvent& take();
  // The end of the recorded run, or of a recording cut short.
  [[noreturn]] void finish();
  // The recorded time that the looks since the last event have reached, counting them as spread
  // evenly up to the next one: a loop that looks without waiting (the chaser at delay 0) goes at
  // the recorded run's pace.
  std::int64_t time_of_looks() const;
  void pace_to(std::int64_t recorded_ns);
  void serve_viewer();
  void hold_while_paused();
  // The replay's time goes on from recorded_ns, at the viewer's pace, from now.
  void count_from(std::int64_t recorded_ns);

  SessionHeader header_;
  std::vector<SessionEvent> events_;
  ReplayViewer viewer_;
  std::size_t next_ = 0;
  std::int64_t looks_ = 0;
  std::int64_t decision_ns_ = 0;
  std::optional<std::int64_t> deadline_ns_;  // of the last wait
  bool ended_ = false;                       // the recorded end was taken
  // The replay's time: recorded time anchor_recorded_ns_ at the front end's anchor_ns_.
  std::int64_t anchor_ns_;
  std::int64_t anchor_recorded_ns_ = 0;
  std::int64_t last_recorded_ns_ = 0;
};

}  // namespace pelimora::sessions
