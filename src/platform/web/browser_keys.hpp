#pragma once
// Key events from a browser's KeyboardEvent: the physical key (its code, "KeyQ" for the key an
// AZERTY layout labels A) gives the PC scan code through the window's table of USB usages, and
// the layout's character (its key) the code page 437 character, Ctrl combinations included, as
// the window takes them from SDL.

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

struct BrowserKeyEvent {
  KeyEvent event;
  // The key goes down typing a character that the code page lacks: the front ends drop such a
  // key and ring the bell.
  bool untypable = false;
};

// The PC key event; nothing for keys the PC has no key for (media keys, an empty code).
std::optional<BrowserKeyEvent> key_event_of(const BrowserKey& key);

}  // namespace pelimora::web
