/*
 * Feeds code page 437 bytes one at a time through append_printer_text and compares the collected
 * UTF-8.
 */
#include "platform/front_end/printer_text.hpp"

#include <gtest/gtest.h>

#include "console/cp437.hpp"

namespace pelimora::front_end {
namespace {

std::string text_of(std::string_view codes) {
  std::string out;
  for (const char code : codes) append_printer_text(static_cast<std::uint8_t>(code), out);
  return out;
}

// Neighbouring codes can differ: 0x1b becomes an arrow while 0x1c to 0x1f pass unchanged. The zero
// byte needs an explicit length, because a plain literal would end before it.
TEST(PrinterText, GlyphsBecomeUtf8AndTheScreensControlCodesStay) {
  const struct {
    std::string_view codes;
    std::string utf8;
  } cases[] = {
      {"Dépassement de capacité"_cp437, "Dépassement de capacité"},
      {"\r\n", "\r\n"},
      {"\a\t\v\f", "\a\t\v\f"},
      {"\x1c\x1d\x1e\x1f", "\x1c\x1d\x1e\x1f"},
      {"\x01\x08\x1b\x7f", "☺◘←⌂"},
      {std::string_view("\0", 1), " "},
      {"\xc9\xcd\xbb\xb0\xdb\xe1\xff", "╔═╗░█ß "},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.codes), c.utf8);
}

}  // namespace
}  // namespace pelimora::front_end
