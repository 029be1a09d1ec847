#pragma once
// The syntax of typed input lines. Numbers: decimal numbers with blanks allowed anywhere inside,
// an E or D exponent, &H hexadecimal and &O octal whole numbers, and the type marks ! # % &.
// Strings: a quoted text, or a text up to a comma.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelimora {

// What a typed line gives: its item, a redo, or a redo that first reports an overflow.
enum class LineVerdict : std::uint8_t { Accepted, Rejected, Overflow };

struct NumberReading {
  LineVerdict verdict = LineVerdict::Accepted;
  float value = 0.0f;  // meaningful when accepted
};

// Blanks that the line syntax skips between items.
constexpr bool is_line_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Reads one number starting at position and leaves position after what it read; whatever follows
// is the caller's to judge. A number with no digits at all reads as 0. Never Rejected; Overflow
// for a value beyond single precision, beyond 16 bits in &H or &O form, or not fitting its type
// mark (% a whole number in 16 bits, & a whole number in 32 bits).
NumberReading parse_number(std::string_view text, std::size_t& position);

// The whole line as one number: blanks, the number, blanks, then the end of the line.
NumberReading parse_number_line(std::string_view line);

// The whole line as one string item, or nothing when the line holds more than one item (a comma
// outside quotes, or text after the closing quote).
std::optional<std::string> parse_string_line(std::string_view line);

}  // namespace pelimora
