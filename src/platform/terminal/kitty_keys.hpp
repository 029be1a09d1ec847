#pragma once
// The keys of the kitty keyboard protocol: the private-use codes of functional keys (keypad,
// lock keys, Print Screen, Pause, modifier keys alone) and keys that type text.

#include <cstdint>
#include <optional>

#include "console/platform.hpp"

namespace pelimora::terminal {

// The key of a functional key code (or of Enter 13, Tab 9, Backspace 127, Escape 27) under the
// modifiers; nothing for codes without a PC key (media keys, F13 and above, Hyper, Meta).
std::optional<KeyEvent> kitty_functional_key(std::uint32_t code, std::uint8_t modifiers);

// A key that types text: CSI code:shifted:base ; modifiers ; text u, or xterm's
// CSI 27 ; modifiers ; code ~ (which reports the code alone).
struct TextKey {
  std::uint32_t code = 0;  // the key's unshifted character (0: text without a key)
  std::optional<std::uint32_t> shifted;
  std::optional<std::uint32_t> base;  // the character of that key on a US layout
  std::uint8_t modifiers = 0;
  std::optional<char32_t> text;  // what the key types, when reported
};

struct TextKeyEvent {
  KeyEvent event;
  bool untypable = false;  // it types a character without a code page 437 code (event has none)
};

// The key with the scan code of its place on a US layout and the character it types (Ctrl+A
// types 1).
TextKeyEvent text_key(const TextKey& key);

}  // namespace pelimora::terminal
