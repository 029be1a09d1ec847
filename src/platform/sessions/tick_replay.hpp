#pragma once
// The replay of a format 1 recording: the program gets the recorded keys at the recorded ticks
// of the virtual clock (see tick_clock.hpp), which is also the clock of its LED log and trace,
// and so shows what the learner's run showed, tick by tick.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/sessions/session_replay.hpp"
#include "platform/sessions/tick_clock.hpp"

namespace pelimora::sessions {

class TickReplay final : public SessionReplay {
 public:
  TickReplay(Platform& inner, SessionHeader header, TickRecording recording,
             std::optional<double> speed);

  std::int64_t elapsed_ns() override { return tick_ * kNsPerTick; }
  TimeOfDay time_of_day() override;
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() override;
  std::int64_t log_time_ns() override { return tick_ * kNsPerTick; }

 private:
  bool keys_left() const { return next_ < recording_.keys.size(); }
  // Moves the clock to the tick, at the replay's pace, serving the viewer's keys.
  void advance_to(std::int64_t tick);
  [[noreturn]] static void finish() { throw ReplayFinished{}; }

  SessionHeader header_;
  TickRecording recording_;
  ReplayViewer viewer_;
  std::int64_t tick_ = 0;
  std::size_t next_ = 0;
  std::size_t next_time_ = 0;
};

}  // namespace pelimora::sessions
