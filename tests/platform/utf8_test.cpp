/*
 * Checks both directions between code page 437 bytes and UTF-8. The encoding half is compared with
 * literal strings, and its output then serves as input for the decoder, which takes one byte at a
 * time and hands finished characters to a callback. Malformed input and the decoder's state
 * between bytes are tested apart, since a round trip can't reach them.
 */
#include "platform/front_end/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace pelimora::front_end {
namespace {

// Starts from a fresh decoder, so no half-read character carries over between cases. A lead byte
// at the very end yields nothing here, because the decoder is only fed and not told that the input
// is over.
std::u32string decode(const std::string& bytes) {
  Utf8Decoder decoder;
  std::u32string characters;
  for (const char c : bytes) {
    decoder.feed(static_cast<unsigned char>(c), [&](char32_t ch) { characters += ch; });
  }
  return characters;
}

TEST(Utf8OfCp437, GivesTheGlyphsAndBlanksForZeroAnd255) {
  EXPECT_EQ(utf8_of_cp437(0), " ");
  EXPECT_EQ(utf8_of_cp437(255), " ");
  EXPECT_EQ(utf8_of_cp437('A'), "A");
  EXPECT_EQ(utf8_of_cp437(1), "☺");
  EXPECT_EQ(utf8_of_cp437(130), "é");
  EXPECT_EQ(utf8_of_cp437(201), "╔");
  EXPECT_EQ(utf8_of_cp437(251), "√");
}

TEST(Utf8Decoder, DecodesEveryGlyphBack) {
  // Codes 0 and 255 are left out because both are written as a plain blank.
  for (int code = 1; code < 255; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(decode(utf8_of_cp437(c)), std::u32string(1, kCp437Glyphs[c])) << code;
  }
}

TEST(Utf8Decoder, FourByteCharactersRoundTrip) {
  std::string bytes;
  // The 21 bits split as 000, 011111, 011000, 000000, which gives F0, 9F, 98, 80.
  append_utf8(U'\U0001F600', bytes);
  EXPECT_EQ(bytes, "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode(bytes), U"\U0001F600");
}

TEST(Utf8Decoder, EachMalformedPieceGivesOneReplacement) {
  constexpr char32_t R = kReplacementCharacter;
  // The "a" stands in a literal of its own because a hex escape would otherwise swallow it as
  // another digit.
  const struct {
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"\x80", {R}},              // stray continuation byte
      {"\xC0\x80", {R, R}},       // overlong lead, then a stray continuation
      {"\xE0\x80\x80", {R}},      // overlong three-byte form
      {"\xED\xA0\x80", {R}},      // surrogate
      {"\xF4\x90\x80\x80", {R}},  // beyond U+10FFFF
      {"\xF5", {R}},              // lead byte of nothing
      {"\xE2\x82"
       "a",
       {R, U'a'}},                       // cut short by a whole character, which survives
      {"\xC3\xC3\xA9", {R, U'\u00E9'}},  // cut short by the start of the next
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.characters) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Decoder, ReportsAPartialCharacterUntilResetOrFinished) {
  Utf8Decoder decoder;
  std::u32string characters;
  const auto emit = [&](char32_t c) { characters += c; };
  decoder.feed(0xC3, emit);
  EXPECT_TRUE(decoder.pending());
  // Without the reset the next byte would complete C3 A9, which is é.
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  decoder.feed(0xA9, emit);  // now a stray continuation
  EXPECT_EQ(characters, std::u32string(1, kReplacementCharacter));
}

}  // namespace
}  // namespace pelimora::front_end
