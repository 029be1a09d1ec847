/*
 * Keeps the latest LED writes in two parallel vectors, which grow to the capacity and are then
 * overwritten in place.
 */
#include "platform/web/led_log_ring.hpp"

#include "platform/sessions/led_log_line.hpp"

namespace pelimora::web {

void LedLogRing::append(std::int64_t elapsed_ns, std::uint8_t byte) {
  if (times_ns_.size() < capacity_) {
    times_ns_.push_back(elapsed_ns);
    bytes_.push_back(byte);
    return;
  }
  times_ns_[oldest_] = elapsed_ns;
  bytes_[oldest_] = byte;
  oldest_ = (oldest_ + 1) % capacity_;
  ++dropped_;
}

std::string LedLogRing::text() const {
  std::string text;
  LedLogLineBuffer buffer;
  for (std::size_t i = 0; i < times_ns_.size(); ++i) {
    // With 4 writes held and oldest_ at 1, the order is 1, 2, 3, 0.
    const std::size_t at = (oldest_ + i) % times_ns_.size();
    text += format_led_log_line(times_ns_[at], bytes_[at], buffer);
  }
  return text;
}

}  // namespace pelimora::web
