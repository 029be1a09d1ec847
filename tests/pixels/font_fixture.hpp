#pragma once
// The system's VGA font (or the one PELIMORA_FONT names), read once for all the picture tests.

#include <cstdlib>

#include "platform/pixels/console_font.hpp"

namespace pelimora::pixels {

inline const ConsoleFont& test_font() {
  static const ConsoleFont font = [] {
    const char* path = std::getenv("PELIMORA_FONT");
    return ConsoleFont::from_file(path != nullptr ? path : kDefaultFontPath);
  }();
  return font;
}

}  // namespace pelimora::pixels
