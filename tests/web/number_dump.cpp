// Writes what the core's number writing and reading give for a fixed, wide set of values, one
// line each, so that a build on another C++ library can be compared with the native one
// byte for byte.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/line_syntax.hpp"
#include "console/screen.hpp"

namespace {

void print_reading(std::string_view text) {
  const pelimora::NumberReading reading = pelimora::parse_number_line(text);
  std::printf("%.*s -> %d %08x\n", static_cast<int>(text.size()), text.data(),
              static_cast<int>(reading.verdict), std::bit_cast<std::uint32_t>(reading.value));
}

void print_value(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  const std::string written = pelimora::format_number(value);
  std::printf("%08x = %s\n", bits, written.c_str());
  print_reading(written);
  // Nine significant digits identify every float; the reading must round them back.
  char exact[64];
  std::snprintf(exact, sizeof exact, "%.8e", static_cast<double>(value));
  print_reading(exact);
}

}  // namespace

int main() {
  // Every exponent with a spread of mantissas, both signs, subnormals and specials included.
  for (std::uint32_t bits = 0; bits < 0x80000000u; bits += 32749u) {
    print_value(bits);
    print_value(bits | 0x80000000u);
  }
  for (const std::uint32_t bits : {0x00000001u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0x7F800000u,
                                   0x7FC00000u, 0x3F800000u, 0x3DCCCCCDu}) {
    print_value(bits);
  }
  // Texts at the edges: halfway cases, long mantissas, exponents far out, blanks and marks.
  for (const char* text : {"3.4028235E+38",
                           "3.4028236E+38",
                           "3.40282357E+38",
                           "1.4E-45",
                           "7E-46",
                           "7.1E-46",
                           "1.17549435E-38",
                           "0.1000000000000000000000000000000000000001",
                           "16777217",
                           "16777216.5",
                           "1D-400",
                           "1E-400",
                           "1E400",
                           "123456789012345678901234567890",
                           "-0",
                           "&HFFFF",
                           "&O177777",
                           "&H10000",
                           "32767%",
                           "32768%",
                           "2147483648&",
                           ".5#",
                           "1 2 3 . 4 5 E - 3",
                           "E5",
                           ".",
                           "-",
                           "1e",
                           "1e+",
                           "4.9406564584124654E-324",
                           "2.4703282292062328E-324",
                           "2.4703282292062327E-324"}) {
    print_reading(text);
  }
}
