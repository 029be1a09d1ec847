#pragma once
// When a lone ESC from the terminal is the Escape key rather than the start of a sequence whose
// other bytes are still on their way: when no byte has followed it within the time that users of
// terminal programs already set, ESCDELAY in milliseconds (as curses programs read it), else
// about 100 ms, long enough for the bytes of one key to cross an ssh link. With the kitty
// keyboard protocol every key is a whole sequence (Escape too), so an ESC always waits for the
// rest of its sequence.

#include <cstdint>
#include <optional>

namespace pelimora::terminal {

inline constexpr std::int64_t kDefaultEscapeDelayMs = 100;
inline constexpr std::int64_t kLongestEscapeDelayMs = 10'000;

// The delay that ESCDELAY (null when unset) asks for: a whole number of milliseconds from 0 to
// kLongestEscapeDelayMs; anything else (empty, not a number, out of range) gives the default.
std::int64_t escape_delay_ms(const char* escdelay);

class EscapeTiming {
 public:
  explicit EscapeTiming(std::int64_t delay_ms) : delay_ns_(delay_ms * 1'000'000) {}

  // The terminal speaks the kitty keyboard protocol.
  void set_unambiguous() { unambiguous_ = true; }
  // Bytes arrived at now_ns.
  void bytes_received(std::int64_t now_ns) { last_byte_ns_ = now_ns; }
  // When what the decoder holds pending (awaiting_more) is taken as typed, or none.
  std::optional<std::int64_t> deadline(bool awaiting_more) const;
  // True when that time has come.
  bool due(bool awaiting_more, std::int64_t now_ns) const;

 private:
  std::int64_t delay_ns_;
  bool unambiguous_ = false;
  std::optional<std::int64_t> last_byte_ns_;
};

}  // namespace pelimora::terminal
