#pragma once
// A live run between the program and the platform of a front end: the program reads the real
// clock and takes the front end's keys, and each thing it takes from outside can be written down
// as it is taken (--record, see session_record.hpp) with its count of looks and its real time.
//
// So that the count of looks says everything a replay needs, the clock is read afresh only when
// the program did something other than look (at the keyboard, at the clock) since its last read:
// reads with nothing but looks between them see the same instant. A wait's deadline is then
// always ahead at the wait's first check, and a deadline can only be found reached at a read
// after the wait that named it, where it is recorded as a timeout.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/sessions/forwarding_platform.hpp"
#include "platform/sessions/session_record.hpp"

namespace pelimora::sessions {

class LiveSession final : public ForwardingPlatform {
 public:
  // Each line of the recording as it happens; empty: nothing is recorded.
  using LineSink = std::function<void(const std::string& line)>;

  // The time of day is read once, now.
  LiveSession(Platform& inner, LineSink record);

  TimeOfDay start_time() const { return start_time_; }

  // The recording's first line, given the rest of the header.
  void record_header(SessionHeader header);
  // At the end of the run: the end line, with the way the run ended unless the input's end was
  // seen here first.
  void record_end(SessionEnd how);

  std::int64_t elapsed_ns() override;
  TimeOfDay time_of_day() override;
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() override;

 protected:
  void other_call() override { clock_moves_ = true; }

 private:
  // Writes the event down with the looks since the last one and the real time.
  void record(SessionEvent event);
  void input_end_seen(SessionEnd how);

  LineSink record_;
  TimeOfDay start_time_;
  std::int64_t looks_ = 0;
  std::int64_t now_ns_ = 0;  // the clock as the program's last read found it
  bool clock_moves_ = true;
  std::optional<std::int64_t> deadline_ns_;  // of the last wait, until a read finds it reached
  // A key that ended a wait, handed over by the next poll.
  std::optional<KeyEvent> pending_;
  std::optional<SessionEnd> input_end_;
  bool end_recorded_ = false;
};

}  // namespace pelimora::sessions
