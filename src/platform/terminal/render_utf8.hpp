#pragma once
// Text for the terminal: UTF-8 characters, and outside text made safe to show.

#include <string>
#include <string_view>

#include "platform/terminal/utf8.hpp"

namespace pelimora::terminal {

// A byte that continues a UTF-8 character rather than starting one.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Text from outside (a device's error message) as it can be shown: each control character
// (C0, DEL, C1), which would act on the terminal or end a title, becomes "?".
std::string printable_text(std::string_view utf8);

}  // namespace pelimora::terminal
