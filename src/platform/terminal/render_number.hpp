#pragma once
// Decimal numbers in escape sequences, without locale or allocation.

#include <array>
#include <charconv>
#include <string>

namespace pelimora::terminal {

template <typename Integer>
void append_decimal(Integer value, std::string& out) {
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

}  // namespace pelimora::terminal
