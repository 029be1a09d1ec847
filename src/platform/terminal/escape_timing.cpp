/*
 * Turns the ESCDELAY text into a delay and, counting from the last byte received, tells when
 * pending input has waited long enough.
 */
#include "platform/terminal/escape_timing.hpp"

#include <charconv>
#include <string_view>

namespace pelimora::terminal {

std::int64_t escape_delay_ms(const char* escdelay) {
  if (escdelay == nullptr) return kDefaultEscapeDelayMs;
  const std::string_view text(escdelay);
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "50ms" stops at the m and gives the default, as does a
  // leading space or plus.
  const bool whole = error == std::errc{} && end == text.data() + text.size();
  if (!whole || value < 0 || value > kLongestEscapeDelayMs) return kDefaultEscapeDelayMs;
  return value;
}

std::optional<std::int64_t> EscapeTiming::deadline(bool awaiting_more) const {
  if (!awaiting_more || unambiguous_ || !last_byte_ns_) return std::nullopt;
  return *last_byte_ns_ + delay_ns_;
}

bool EscapeTiming::due(bool awaiting_more, std::int64_t now_ns) const {
  const auto time = deadline(awaiting_more);
  return time && now_ns >= *time;
}

}  // namespace pelimora::terminal
