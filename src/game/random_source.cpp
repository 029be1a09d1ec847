/*
 * One state owned by the caller links seeding and drawing: seed_random replaces its upper 16 bits,
 * random_real steps it, and draw_word_index scales the fraction that results.
 */
#include "game/random_source.hpp"

#include <bit>
#include <cmath>

namespace pelimora {
namespace {

constexpr std::uint64_t kStateModulus = 1u << 24;
constexpr std::uint64_t kMultiplier = 16598013;
constexpr std::uint64_t kIncrement = 12820163;
constexpr double kWordCount = 30;

}  // namespace

float time_of_day(Platform& platform) {
  const TimeOfDay time = platform.time_of_day();
  const int hundredths =
      ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
  return static_cast<float>(hundredths / 100.0);
}

void seed_random(std::uint32_t& random_state, double seed) {
  const auto pattern = std::bit_cast<std::uint64_t>(seed);
  const auto high = static_cast<std::uint32_t>((pattern >> 48) & 0xFFFF);
  const auto next = static_cast<std::uint32_t>((pattern >> 32) & 0xFFFF);
  // Only the upper half of the pattern counts: seed 1.0 has 0x3FF0 and 0x0000 there, so bits 8 to
  // 23 become 0x3FF0.
  random_state = ((high ^ next) << 8) | (random_state & 0xFF);
}

float random_real(std::uint32_t& random_state) {
  random_state =
      static_cast<std::uint32_t>((random_state * kMultiplier + kIncrement) % kStateModulus);
  // A state below 2^24 is exact in a float, so the quotient cannot round up to 1.
  return static_cast<float>(random_state) / static_cast<float>(kStateModulus);
}

int draw_word_index(float fraction) {
  // 0.5 gives floor(15.0) + 1 = 16.
  return static_cast<int>(std::floor(static_cast<double>(fraction) * kWordCount)) + 1;
}

}  // namespace pelimora
