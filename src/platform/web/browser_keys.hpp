#pragma once
// Key events from a browser's KeyboardEvent: the physical key (its code, "KeyQ" for the key an
// AZERTY layout labels A) gives the PC scan code, the layout's character (its key) gives the
// code page 437 character, and Ctrl combinations go by the physical key as on the PC.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/platform.hpp"

namespace pelimora::web {

struct BrowserKey {
  bool pressed = true;    // keydown, repeats included; false for keyup
  std::string_view code;  // KeyboardEvent.code
  char32_t text = 0;      // KeyboardEvent.key when it is one character, else 0
  std::uint8_t modifiers = 0;
};

// The PC key event; nothing for keys the PC has no key for (media keys, an empty code).
std::optional<KeyEvent> key_event_of(const BrowserKey& key);

}  // namespace pelimora::web
