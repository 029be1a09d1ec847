#pragma once
// The word game's random source: the time of day as a seed and a 24-bit linear congruential
// generator whose state lives for the whole run.

#include <cstdint>

#include "console/platform.hpp"

namespace pelimora {

// Seconds since midnight with hundredths, as the single-precision value nearest to it.
float time_of_day(Platform& platform);

// Sets bits 8 to 23 of the state from the 64-bit pattern of the seed; bits 0 to 7 stay.
void seed_random(std::uint32_t& random_state, double seed);

// Advances the state by one step and returns it as a fraction in [0, 1).
float random_real(std::uint32_t& random_state);

// A word index from 1 to 30 for a fraction in [0, 1).
int draw_word_index(float fraction);

}  // namespace pelimora
