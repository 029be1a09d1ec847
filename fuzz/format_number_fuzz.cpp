// Arbitrary finite floats through the number text. The text must have its form, and reading it
// back as typed input must give the value again to the seven digits that the text keeps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/line_syntax.hpp"
#include "console/screen.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(float)) return 0;
  float value = 0.0f;
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;

  const std::string text = pelimora::format_number(value);
  // A sign character and at most "d.ddddddE+dd".
  require(!text.empty() && text.size() <= 13);
  require(text[0] == (value < 0.0f ? '-' : ' '));

  const pelimora::NumberReading back = pelimora::parse_number_line(text);
  require(back.verdict == pelimora::LineVerdict::Accepted);
  // Seven significant digits, then the rounding to single precision: within 6e-7 of the value
  // for normal numbers; below them single precision itself holds fewer digits.
  const double error = std::fabs(static_cast<double>(back.value) - static_cast<double>(value));
  if (std::fabs(value) >= 0x1p-126f) {
    require(error <= 6e-7 * std::fabs(static_cast<double>(value)));
  } else {
    require(error <= 0x1p-149 + 6e-7 * std::fabs(static_cast<double>(value)));
  }
  return 0;
}
