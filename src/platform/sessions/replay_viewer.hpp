#pragma once
// The viewer's side of a replay (--replay): the front end's keys steer it and none of them
// reaches the program. Space pauses and goes on, Right arrow runs to the next recorded key and
// pauses, + and - change the speed, Escape ends the replay.

#include <cstdint>
#include <optional>

#include "console/platform.hpp"

namespace pelimora::sessions {

inline constexpr double kSlowestReplay = 0.25;
inline constexpr double kFastestPacedReplay = 64;

// Thrown by the replay's platform calls when the replay ends before the program does: the
// viewer's Escape, or the end of the recording.
struct ReplayFinished {};

class ReplayViewer {
 public:
  // speed: times real time, kSlowestReplay to kFastestPacedReplay; none: as fast as it goes.
  explicit ReplayViewer(std::optional<double> speed) : speed_(speed) {}

  std::optional<double> speed() const { return speed_; }
  bool paused() const { return paused_; }
  // Not held to the recorded times: as fast as it goes, or running to the next key.
  bool unpaced() const { return !speed_ || to_next_key_; }

  // Counts a look of a program that may look without waiting: true every kLooksPerServe looks
  // since the viewer was last served, when its keys are due to be taken.
  bool look_due() { return ++looks_since_served_ >= kLooksPerServe; }
  // Takes the viewer's keys; Escape throws ReplayFinished. True when the pace changed (the
  // speed, a pause begun or ended), from which the replay counts its time anew.
  bool serve(Platform& inner);
  // Waits until the deadline or the viewer's next key. A timed wait ends with the input only
  // when nobody is left to watch (the window closed, the terminal gone): then the replay ends
  // (ReplayFinished), rather than running the rest of the recording for nobody in waits that
  // end at once.
  static void wait_until(Platform& inner, std::int64_t deadline_ns);
  // While paused: waits for the viewer's next key. A viewer whose input has ended cannot go on
  // from a pause, so the replay goes on by itself then: true.
  bool wait_while_paused(Platform& inner);
  // A recorded key reached the program: a run to the next key pauses there.
  void key_taken();

 private:
  static constexpr std::uint32_t kLooksPerServe = 256;

  std::optional<double> speed_;
  std::uint32_t looks_since_served_ = 0;
  bool paused_ = false;
  bool to_next_key_ = false;
};

}  // namespace pelimora::sessions
