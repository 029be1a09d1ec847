#pragma once
// The replay of a recorded session (--replay): the program gets what the recorded run took from
// outside (the keys, the ends of its waits, the times of day) at the same points of its run, and
// so shows what the learner's run showed and writes the same LED bytes. The viewer steers it
// (see replay_viewer.hpp).

#include <memory>
#include <optional>

#include "platform/sessions/forwarding_platform.hpp"
#include "platform/sessions/log_clock.hpp"
#include "platform/sessions/replay_viewer.hpp"
#include "platform/sessions/session_record.hpp"

namespace pelimora::sessions {

class SessionReplay : public ForwardingPlatform, public LogClock {
 public:
  using ForwardingPlatform::ForwardingPlatform;
};

// The replay for the recording's format.
std::unique_ptr<SessionReplay> make_replay(Platform& inner, Recording recording,
                                           std::optional<double> speed);

}  // namespace pelimora::sessions
