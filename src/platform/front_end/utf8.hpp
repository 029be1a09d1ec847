#pragma once
// UTF-8 for every front end and the printer: the glyphs of code page 437 codes as text, and the
// decoding of input that may arrive in pieces.

#include <cstdint>
#include <string>

namespace pelimora::front_end {

// The UTF-8 of the glyph of a code page 437 code (codes 0 and 255 give " ").
std::string utf8_of_cp437(std::uint8_t code);

void append_utf8(char32_t c, std::string& out);

// A byte that continues a UTF-8 character rather than starting one.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes UTF-8 one byte at a time, so a character split across reads comes out whole. Each
// malformed piece (a stray byte, a cut-short, overlong or out-of-range sequence) gives
// kReplacementCharacter once, which has no code page 437 code.
class Utf8Decoder {
 public:
  // Calls emit(char32_t) for each character this byte completes: none in the middle of a
  // character, two when it cuts short the character before it and is a whole one itself.
  template <class Emit>
  void feed(unsigned char byte, Emit&& emit) {
    if (remaining_ > 0 && (byte & 0xC0) == 0x80) {
      character_ = (character_ << 6) | (byte & 0x3Fu);
      if (--remaining_ == 0) emit(finished());
      return;
    }
    if (remaining_ > 0) {
      remaining_ = 0;
      emit(kReplacementCharacter);
    }
    if (start(byte)) emit(character_);
  }
  // In the middle of a character.
  bool pending() const { return remaining_ > 0; }
  // Forgets a partial character (emitting nothing for it).
  void reset() { remaining_ = 0; }

 private:
  // Begins a character with its first byte; true when that byte is the whole character.
  bool start(unsigned char byte);
  char32_t finished() const;

  char32_t character_ = 0;
  char32_t minimum_ = 0;
  int remaining_ = 0;
};

}  // namespace pelimora::front_end
