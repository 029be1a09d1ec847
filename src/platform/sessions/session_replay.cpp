/*
 * Picks the replay by the recording's format: format 1 is replayed from its ticks, any other from
 * its events. Header and events are moved, not copied, into the replay, which the caller then
 * owns.
 */
#include "platform/sessions/session_replay.hpp"

#include <utility>

#include "platform/sessions/event_replay.hpp"
#include "platform/sessions/tick_replay.hpp"

namespace pelimora::sessions {

std::unique_ptr<SessionReplay> make_replay(Platform& inner, Recording recording,
                                           std::optional<double> speed) {
  if (recording.format == kTickFormatVersion) {
    return std::make_unique<TickReplay>(inner, std::move(recording.header),
                                        std::move(recording.ticks), speed);
  }
  return std::make_unique<EventReplay>(inner, std::move(recording.header),
                                       std::move(recording.events), speed);
}

}  // namespace pelimora::sessions
