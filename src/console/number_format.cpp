#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace pelimora {

namespace {

constexpr int kSignificantDigits = 7;
// Enough fractional digits to write any float's exact decimal expansion (the smallest
// subnormal has 105 significant digits).
constexpr int kExactDigits = 120;

// A value as d1..dn x 10^exponent, n <= 7, no trailing zeros.
struct Decimal {
  std::string digits;
  int exponent = 0;  // power of ten of the last digit
};

// Rounds the exact decimal expansion half up to seven significant digits.
Decimal round_to_seven_digits(double magnitude) {
  std::array<char, kExactDigits + 16> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                    std::chars_format::scientific, kExactDigits);
  const std::string_view exact(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
  const auto e = exact.find('e');
  std::string digits(1, exact[0]);
  digits += exact.substr(2, e - 2);
  const char* exponent_text = exact.data() + e + 1;
  if (*exponent_text == '+') ++exponent_text;
  int first_exponent = 0;
  std::from_chars(exponent_text, exact.data() + exact.size(), first_exponent);

  const bool round_up = digits[kSignificantDigits] >= '5';
  digits.resize(kSignificantDigits);
  if (round_up) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i--)] = '0';
    }
    if (i < 0) {
      digits.assign(1, '1');
      ++first_exponent;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  const int n = static_cast<int>(digits.size());
  return Decimal{digits, first_exponent - n + 1};
}

std::string fixed_text(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  const int whole = n + d.exponent;
  if (whole <= 0) {
    std::string text(1, '.');
    text.append(static_cast<std::size_t>(-whole), '0');
    return text + d.digits;
  }
  if (d.exponent >= 0) return d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
  const auto split = static_cast<std::size_t>(whole);
  return d.digits.substr(0, split) + "." + d.digits.substr(split);
}

std::string scientific_text(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  std::string text = d.digits.substr(0, 1);
  if (n > 1) text.append(1, '.').append(d.digits, 1);
  const int power = d.exponent + n - 1;
  text += power < 0 ? "E-" : "E+";
  const int magnitude = std::abs(power);
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

}  // namespace

std::string format_number(float value) {
  const std::string sign = value < 0 ? "-" : " ";
  if (value == 0) return " 0";
  if (!std::isfinite(value)) return sign + (std::isnan(value) ? "NAN" : "INF");
  const Decimal d = round_to_seven_digits(std::fabs(static_cast<double>(value)));
  const int n = static_cast<int>(d.digits.size());
  // At most seven digits before the point and the last digit at most seven places after it.
  const bool fixed = d.exponent >= -kSignificantDigits && n + d.exponent <= kSignificantDigits;
  return sign + (fixed ? fixed_text(d) : scientific_text(d));
}

}  // namespace pelimora
