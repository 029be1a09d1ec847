#pragma once
// The LED values a board acknowledges one by one: the latest value wanted, those sent and not yet
// acknowledged (at most two, which keeps the line busy across a USB serial bridge's round trip),
// and what the board shows. A board so driven follows the latest value at its own speed, never
// queues up, and ends at the last value; a value unacknowledged in time says it went quiet.

#include <cstdint>
#include <deque>
#include <optional>

namespace pelimora::boards {

class AckedValues {
 public:
  explicit AckedValues(std::int64_t ack_wait_ns) : ack_wait_ns_(ack_wait_ns) {}

  void want(std::uint8_t value) { wanted_ = value; }
  // The value to send now, if the wanted one is not there nor on its way and the line has room;
  // it is counted as sent.
  std::optional<std::uint8_t> to_send(std::int64_t now_ns);
  // The board acknowledged `count` values at now_ns.
  void acknowledged(int count, std::int64_t now_ns);
  // What the board shows is no longer known (it reset, or went quiet); nothing is in flight.
  void forget();

  bool has_room() const;
  bool in_flight() const { return !in_flight_.empty(); }
  // When the oldest value in flight is overdue; nothing: none is in flight.
  std::optional<std::int64_t> deadline_ns() const;
  bool settled() const { return in_flight_.empty() && wanted_ && shown_ == wanted_; }

 private:
  std::int64_t ack_wait_ns_;
  std::optional<std::uint8_t> wanted_;
  std::optional<std::uint8_t> shown_;   // what the board acknowledged last; none: unknown
  std::deque<std::uint8_t> in_flight_;  // oldest first
  std::int64_t ack_deadline_ns_ = 0;    // for the oldest in flight
};

}  // namespace pelimora::boards
