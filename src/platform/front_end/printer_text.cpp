/*
 * Passes a code on as one raw byte if acts_on_screen accepts it, and otherwise appends its glyph
 * from kCp437Glyphs as UTF-8.
 */
#include "platform/front_end/printer_text.hpp"

#include "console/cp437.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::front_end {
namespace {

constexpr bool acts_on_screen(std::uint8_t code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

}  // namespace

void append_printer_text(std::uint8_t code, std::string& out) {
  if (acts_on_screen(code)) {
    // Each accepted code is below 0x80, so the byte is valid UTF-8 by itself.
    out += static_cast<char>(code);
  } else {
    front_end::append_utf8(kCp437Glyphs[code], out);
  }
}

}  // namespace pelimora::front_end
