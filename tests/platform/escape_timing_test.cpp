// The lone Escape told apart from a sequence by time, with the key decoder fed at virtual times
// as the terminal front end feeds it: ESCDELAY, its default, and no delay with the kitty keyboard
// protocol.

#include "platform/terminal/escape_timing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/key_codes.hpp"
#include "platform/terminal/key_decoder.hpp"

namespace pelimora::terminal {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(EscapeDelay, ComesFromEscdelayInMillisecondsElseTheDefault) {
  const std::vector<std::pair<const char*, std::int64_t>> cases = {
      {nullptr, 100},
      {"250", 250},
      {"0", 0},
      {"10000", 10000},
      {"", 100},
      {"abc", 100},
      {"25ms", 100},
      {" 25", 100},
      {"-5", 100},
      {"10001", 100},
      {"99999999999999999999999", 100}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(escape_delay_ms(value), expected) << (value != nullptr ? value : "(unset)");
  }
}

// Bytes arriving at virtual times, and what the decoder makes of them, checked for the escape
// timeout before each arrival and at the end.
std::vector<std::uint16_t> pressed_keys(
    EscapeTiming& timing, const std::vector<std::pair<std::int64_t, std::string>>& arrivals,
    std::int64_t end_ns) {
  KeyDecoder decoder;
  DecodedInput decoded;
  const auto check = [&](std::int64_t now) {
    if (timing.due(decoder.awaiting_more(), now)) decoder.timeout(decoded);
  };
  for (const auto& [time, bytes] : arrivals) {
    check(time);
    decoder.feed(bytes, decoded);
    timing.bytes_received(time);
  }
  check(end_ns);
  std::vector<std::uint16_t> scan_codes;
  for (const KeyEvent& key : decoded.keys) {
    if (key.pressed) scan_codes.push_back(key.scan_code);
  }
  return scan_codes;
}

TEST(EscapeTiming, ASequenceSplitWithinTheDelayIsOneKey) {
  // The cursor-left key's bytes 80 ms apart, as over a slow link.
  const std::vector<std::pair<std::int64_t, std::string>> split = {{0, "\x1b"}, {80 * kMs, "[D"}};
  EscapeTiming by_default(escape_delay_ms(nullptr));
  EXPECT_EQ(pressed_keys(by_default, split, 10'000 * kMs), std::vector<std::uint16_t>{scan::kLeft});
  EscapeTiming longer(escape_delay_ms("200"));
  EXPECT_EQ(pressed_keys(longer, split, 10'000 * kMs), std::vector<std::uint16_t>{scan::kLeft});
  // A user who set a shorter delay gets the Escape key, then what followed it as text.
  EscapeTiming shorter(escape_delay_ms("25"));
  EXPECT_EQ(pressed_keys(shorter, split, 10'000 * kMs),
            (std::vector<std::uint16_t>{scan::kEscape, 0x1A, 0x20}));
}

TEST(EscapeTiming, ALoneEscapeIsTheEscapeKeyOnceTheDelayIsOver) {
  EscapeTiming timing(escape_delay_ms(""));
  EXPECT_EQ(pressed_keys(timing, {{0, "\x1b"}}, 99 * kMs), std::vector<std::uint16_t>{});
  EXPECT_EQ(timing.deadline(true), 100 * kMs);
  EXPECT_EQ(pressed_keys(timing, {{0, "\x1b"}}, 100 * kMs),
            std::vector<std::uint16_t>{scan::kEscape});
  EXPECT_EQ(timing.deadline(false), std::nullopt) << "nothing pending, nothing to wait for";
}

TEST(EscapeTiming, TheKittyProtocolWaitsForTheWholeSequence) {
  EscapeTiming timing(escape_delay_ms("0"));
  timing.set_unambiguous();
  EXPECT_EQ(pressed_keys(timing, {{0, "\x1b"}, {5'000 * kMs, "[27u"}}, 60'000 * kMs),
            std::vector<std::uint16_t>{scan::kEscape});
  EXPECT_EQ(timing.deadline(true), std::nullopt);
}

}  // namespace
}  // namespace pelimora::terminal
