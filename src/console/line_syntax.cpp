#include "console/line_syntax.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace pelimora {
namespace {

// Inside a number a carriage return counts as a blank too.
bool is_number_blank(char c) {
  return is_line_blank(c) || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The smallest magnitude that single precision rounds to infinity: halfway between the largest
// float and 2^128.
constexpr double kFloatOverflow = 0x1.ffffffp+127;
// Beyond these powers of ten a decimal number is certainly out of float range, or certainly
// zero even in double precision; the exponent is clamped well outside them.
constexpr int kCertainOverflowPower = 39;
constexpr int kCertainZeroPower = -400;
constexpr int kExponentClamp = 100000;

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t position) : text_(text), position_(position) {}

  std::size_t position() const { return position_; }
  bool at_end() const { return position_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[position_]; }
  void advance() { ++position_; }
  void skip_blanks() {
    while (!at_end() && is_number_blank(peek())) advance();
  }
  // Skips blanks, then takes the next character if it is one of the given ones.
  char take_one_of(std::string_view wanted) {
    skip_blanks();
    const char c = upper(peek());
    if (at_end() || wanted.find(c) == std::string_view::npos) return '\0';
    advance();
    return c;
  }

 private:
  std::string_view text_;
  std::size_t position_;
};

struct Value {
  bool overflow = false;
  double exact = 0.0;  // the number in double precision
};

// Digits of a base up to 16, no blanks; more than 16 bits overflow; the bits are read as a
// 16-bit two's complement number.
Value read_based(Scanner& in, unsigned base) {
  unsigned value = 0;
  for (;;) {
    const char c = upper(in.peek());
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    in.advance();
    value = value * base + digit;
    if (value > 0xFFFFu) return {.overflow = true};
  }
  const int signed_value =
      value > 0x7FFFu ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
  return {.exact = static_cast<double>(signed_value)};
}

Value read_ampersand_form(Scanner& in) {
  in.advance();  // the &
  const char form = upper(in.peek());
  if (form == 'H') {
    in.advance();
    return read_based(in, 16);
  }
  if (form == 'O') in.advance();
  return read_based(in, 8);
}

// Sign, digits with at most one point, optional exponent; blanks anywhere in between.
Value read_decimal(Scanner& in) {
  const bool negative = in.take_one_of("+-") == '-';
  std::string mantissa;
  int integer_digits = 0;
  int leading_zeros = 0;
  bool point_seen = false;
  bool significant_seen = false;
  for (;;) {
    in.skip_blanks();
    const char c = in.peek();
    if (is_digit(c)) {
      if (c != '0') significant_seen = true;
      if (!significant_seen) ++leading_zeros;
      if (!point_seen) ++integer_digits;
    } else if (c == '.' && !point_seen) {
      point_seen = true;
    } else {
      break;
    }
    mantissa += c;
    in.advance();
  }
  int exponent = 0;
  if (in.take_one_of("ED") != '\0') {
    const bool exponent_negative = in.take_one_of("+-") == '-';
    for (;;) {
      in.skip_blanks();
      if (!is_digit(in.peek())) break;
      exponent = std::min(exponent * 10 + (in.peek() - '0'), kExponentClamp);
      in.advance();
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!significant_seen) return {};

  // Power of ten of the first significant digit.
  const int power = integer_digits - 1 - leading_zeros + exponent;
  if (power > kCertainOverflowPower) return {.overflow = true};
  if (power < kCertainZeroPower) return {};
  std::string text = negative ? "-" : "";
  text += mantissa;
  text += 'e';
  text += std::to_string(exponent);
  double exact = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
  // Out of range here can only be an underflow below the smallest double.
  if (error != std::errc{}) exact = 0.0;
  return {.exact = exact};
}

bool is_whole_in(double value, double low, double high) {
  return value == std::trunc(value) && value >= low && value <= high;
}

// A type mark after the number: ! and # change nothing; % and & demand a whole number of 16 or
// 32 bits.
bool fits_type_mark(Scanner& in, double value) {
  switch (in.take_one_of("!#%&")) {
    case '%':
      return is_whole_in(value, -32768.0, 32767.0);
    case '&':
      return is_whole_in(value, -2147483648.0, 2147483647.0);
    default:
      return true;
  }
}

}  // namespace

NumberReading parse_number(std::string_view text, std::size_t& position) {
  Scanner in(text, position);
  in.skip_blanks();
  const Value value = in.peek() == '&' ? read_ampersand_form(in) : read_decimal(in);
  const bool fits =
      !value.overflow && std::fabs(value.exact) < kFloatOverflow && fits_type_mark(in, value.exact);
  position = in.position();
  if (!fits) return {.verdict = LineVerdict::Overflow};
  return {.value = static_cast<float>(value.exact)};
}

NumberReading parse_number_line(std::string_view line) {
  std::size_t position = 0;
  const NumberReading reading = parse_number(line, position);
  if (reading.verdict != LineVerdict::Accepted) return reading;
  while (position < line.size() && is_line_blank(line[position])) ++position;
  if (position != line.size()) return {.verdict = LineVerdict::Rejected};
  return reading;
}

// --- strings

namespace {

std::size_t skip_blanks(std::string_view line, std::size_t position) {
  while (position < line.size() && is_line_blank(line[position])) ++position;
  return position;
}

}  // namespace

std::optional<std::string> parse_string_line(std::string_view line) {
  std::size_t position = skip_blanks(line, 0);
  std::string item;
  if (position < line.size() && line[position] == '"') {
    // Everything up to the closing quote, or to the end when there is none.
    const std::size_t close = line.find('"', position + 1);
    item = line.substr(position + 1, close - (position + 1));
    position = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    // Everything up to a comma, trailing spaces removed; quotes inside are ordinary characters.
    const std::size_t comma = std::min(line.find(',', position), line.size());
    item = line.substr(position, comma - position);
    item.erase(item.find_last_not_of(' ') + 1);
    position = comma;
  }
  if (skip_blanks(line, position) != line.size()) return std::nullopt;
  return item;
}

}  // namespace pelimora
