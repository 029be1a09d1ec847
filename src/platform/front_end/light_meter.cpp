/*
 * Adds up the nanoseconds each LED's bit was set; record and take both first charge the time since
 * the last call to the byte shown during it.
 */
#include "platform/front_end/light_meter.hpp"

#include <algorithm>

namespace pelimora::front_end {

void LightMeter::accumulate_until(std::int64_t time_ns) {
  const std::int64_t until = std::max(time_ns, last_ns_);
  const std::int64_t lit = until - last_ns_;
  for (int led = 0; led < 8; ++led) {
    if ((byte_ >> led) & 1) lit_ns_[static_cast<std::size_t>(led)] += lit;
  }
  last_ns_ = until;
}

void LightMeter::record(std::int64_t time_ns, std::uint8_t byte) {
  accumulate_until(time_ns);
  if (byte != byte_) settled_ = false;
  byte_ = byte;
}

std::array<float, 8> LightMeter::take(std::int64_t now_ns) {
  accumulate_until(now_ns);
  const std::int64_t span = last_ns_ - start_ns_;
  std::array<float, 8> shares{};
  settled_ = true;
  for (std::size_t led = 0; led < 8; ++led) {
    const auto bit = static_cast<float>((byte_ >> led) & 1);
    // An LED lit for 5 of 20 ms gives 0.25, which is neither 0 nor 1, so settled_ stays false
    // until a take whose span agrees with the current byte.
    shares[led] =
        span > 0 ? static_cast<float>(static_cast<double>(lit_ns_[led]) / static_cast<double>(span))
                 : bit;
    if (shares[led] != bit) settled_ = false;
  }
  lit_ns_ = {};
  start_ns_ = last_ns_;
  return shares;
}

}  // namespace pelimora::front_end
