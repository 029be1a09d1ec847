#pragma once
// UTF-8 of the glyphs that the renderer sends (all of them in the Basic Multilingual Plane).

#include <cstdint>
#include <string>
#include <string_view>

namespace pelimora::terminal {

// A byte that continues a UTF-8 character rather than starting one.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Text from outside (a device's error message) as it can be shown: each control character
// (C0, DEL, C1), which would act on the terminal or end a title, becomes "?".
std::string printable_text(std::string_view utf8);

inline void append_glyph_utf8(char32_t c, std::string& out) {
  const auto code = static_cast<std::uint32_t>(c);
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace pelimora::terminal
