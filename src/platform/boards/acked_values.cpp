/*
 * Holds each sent value in a queue until its acknowledgement moves it to shown_. to_send compares
 * the wanted value with the newest one sent, so values replaced while the line is full are
 * skipped.
 */
#include "platform/boards/acked_values.hpp"

namespace pelimora::boards {
namespace {

constexpr std::size_t kInFlight = 2;

}  // namespace

std::optional<std::uint8_t> AckedValues::to_send(std::int64_t now_ns) {
  if (!wanted_ || !has_room()) return std::nullopt;
  const std::optional<std::uint8_t> last = in_flight_.empty() ? shown_ : in_flight_.back();
  if (last == wanted_) return std::nullopt;
  if (in_flight_.empty()) ack_deadline_ns_ = now_ns + ack_wait_ns_;
  in_flight_.push_back(*wanted_);
  return wanted_;
}

void AckedValues::acknowledged(int count, std::int64_t now_ns) {
  // Acknowledgements beyond the values in flight are ignored.
  for (int ack = 0; ack < count && !in_flight_.empty(); ++ack) {
    shown_ = in_flight_.front();
    in_flight_.pop_front();
    // The next oldest value gets a full wait from now.
    ack_deadline_ns_ = now_ns + ack_wait_ns_;
  }
}

// wanted_ stays, so the next to_send offers it again.
void AckedValues::forget() {
  in_flight_.clear();
  shown_.reset();
}

bool AckedValues::has_room() const {
  return in_flight_.size() < kInFlight;
}

std::optional<std::int64_t> AckedValues::deadline_ns() const {
  if (in_flight_.empty()) return std::nullopt;
  return ack_deadline_ns_;
}

}  // namespace pelimora::boards
