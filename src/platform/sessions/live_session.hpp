#pragma once
// A live run on the virtual clock (see session_clock.hpp), between the program and the platform
// of a front end: the keys it takes are the front end's, at the ticks at which it takes them,
// and each one can be written down as it is taken (--record).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/sessions/forwarding_platform.hpp"
#include "platform/sessions/session_clock.hpp"
#include "platform/sessions/session_record.hpp"

namespace pelimora::sessions {

class LiveSession final : public ForwardingPlatform {
 public:
  // Each line of the recording as it happens; empty: nothing is recorded.
  using LineSink = std::function<void(const std::string& line)>;

  // The clock starts at tick 0; the time of day is read once, now.
  LiveSession(Platform& inner, LineSink record);

  TimeOfDay start_time() const { return start_time_; }
  std::int64_t tick() const { return tick_; }

  // The recording's first line, given the rest of the header.
  void record_header(SessionHeader header);
  // At the end of the run: the end line, with the way the run ended unless the input's end was
  // seen here first.
  void record_end(SessionEnd how);

  std::int64_t elapsed_ns() override { return tick_ * kNsPerTick; }
  TimeOfDay time_of_day() override;
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() override;

 private:
  void record(const std::string& line) {
    if (record_) record_(line);
  }
  void input_end_seen(SessionEnd how);

  LineSink record_;
  TimeOfDay start_time_;
  std::int64_t tick_ = 0;
  // A key that ended a wait, handed over by the next poll.
  std::optional<KeyEvent> pending_;
  std::optional<SessionEnd> input_end_;
  bool end_recorded_ = false;
};

}  // namespace pelimora::sessions
