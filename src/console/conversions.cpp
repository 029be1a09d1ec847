#include <cmath>

#include "console/console.hpp"

namespace pelimora {
namespace {

// Rounds to the nearest whole number, halves to even, and checks the range on the double before
// any cast (NaN and infinities fail the check).
std::int32_t round_within(float value, double lowest, double highest,
                          const std::source_location& where) {
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded >= lowest && rounded <= highest)) throw RunTimeError{ErrorCode::Overflow, where};
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int16_t to_int16(float value, std::source_location where) {
  return static_cast<std::int16_t>(round_within(value, -32768.0, 32767.0, where));
}

std::uint16_t to_port_number(float value, std::source_location where) {
  const std::int32_t rounded = round_within(value, -32768.0, 65535.0, where);
  return static_cast<std::uint16_t>(rounded < 0 ? rounded + 65536 : rounded);
}

}  // namespace pelimora
