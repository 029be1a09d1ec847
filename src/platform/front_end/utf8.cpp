/*
 * Encodes characters as UTF-8 and holds the decoder's two ends: start reads the length from the
 * first byte, feed shifts in the rest, and finished judges the sum.
 */
#include "platform/front_end/utf8.hpp"

#include "console/cp437.hpp"

namespace pelimora::front_end {

std::string utf8_of_cp437(std::uint8_t code) {
  std::string out;
  append_utf8(kCp437Glyphs[code], out);
  return out;
}

void append_utf8(char32_t c, std::string& out) {
  const auto code = static_cast<std::uint32_t>(c);
  const auto put = [&out](std::uint32_t byte) { out += static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+2026 comes out as E2 80 A6: its top 4 bits, then two groups of 6.
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

bool Utf8Decoder::start(unsigned char byte) {
  if (byte < 0x80) {
    character_ = byte;
    return true;
  }
  // C0 and C1 would only be overlong forms of ASCII; F5..FF lead beyond U+10FFFF.
  if (byte >= 0xC2 && byte <= 0xDF) {
    character_ = byte & 0x1Fu, minimum_ = 0x80, remaining_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    character_ = byte & 0x0Fu, minimum_ = 0x800, remaining_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    character_ = byte & 0x07u, minimum_ = 0x10000, remaining_ = 3;
  } else {
    character_ = kReplacementCharacter;
    // Returning true makes feed emit the replacement at once, with nothing pending.
    return true;
  }
  return false;
}

char32_t Utf8Decoder::finished() const {
  const bool surrogate = character_ >= 0xD800 && character_ <= 0xDFFF;
  // Some bad sequences show only when complete: E0 80 AF adds up to 0x2F, below the minimum 0x800,
  // and F4 90 80 80 to 0x110000, past the last character.
  if (character_ < minimum_ || character_ > 0x10FFFF || surrogate) return kReplacementCharacter;
  return character_;
}

}  // namespace pelimora::front_end
