#pragma once
// The replay of a recorded session (--replay): the program gets the recorded keys at the
// recorded ticks of the virtual clock (see session_clock.hpp), and so shows what the learner's
// run showed, tick by tick. The front end's keys are the viewer's: Space pauses and goes on,
// Right arrow runs to the next recorded key and pauses, + and - change the speed, Escape ends the
// replay. None of them reaches the program.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/sessions/forwarding_platform.hpp"
#include "platform/sessions/session_clock.hpp"
#include "platform/sessions/session_record.hpp"

namespace pelimora::sessions {

inline constexpr double kSlowestReplay = 0.25;
inline constexpr double kFastestPacedReplay = 64;

// Thrown by the replay's platform calls when the replay ends before the program does: the
// viewer's Escape, or the end of the recording.
struct ReplayFinished {};

class SessionReplay final : public ForwardingPlatform {
 public:
  // speed: times real time, kSlowestReplay to kFastestPacedReplay; none: as fast as it goes.
  SessionReplay(Platform& inner, Recording recording, std::optional<double> speed);

  std::int64_t tick() const { return tick_; }
  std::optional<double> speed() const { return speed_; }
  bool paused() const { return paused_; }

  std::int64_t elapsed_ns() override { return tick_ * kNsPerTick; }
  TimeOfDay time_of_day() override;
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() override;

 private:
  bool keys_left() const { return next_ < recording_.keys.size(); }
  // Moves the clock to the tick, at the replay's pace, serving the viewer's keys.
  void advance_to(std::int64_t tick);
  void serve_viewer();
  [[noreturn]] static void finish() { throw ReplayFinished{}; }

  Recording recording_;
  std::optional<double> speed_;
  std::int64_t tick_ = 0;
  std::size_t next_ = 0;
  std::size_t next_time_ = 0;
  bool paused_ = false;
  bool to_next_key_ = false;
  std::uint32_t polls_since_viewer_ = 0;
};

}  // namespace pelimora::sessions
