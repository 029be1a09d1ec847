#pragma once
// Key events as the PC keyboard gives them, for front ends that build them from what their
// terminal or window reports.

#include <cstdint>
#include <optional>

#include "console/platform.hpp"

namespace pelimora::front_end {

// The press of a key without a character.
inline KeyEvent plain_key(std::uint16_t scan_code, std::uint8_t modifiers) {
  return {true, scan_code, 0, modifiers};
}

// The press of the key that types a code page 437 character: codes 1..26 (but Backspace 8,
// Tab 9 and Enter 13), 0 and 28..31 are Ctrl combinations; other codes have no modifier.
KeyEvent key_of_character(std::uint8_t code);

// Enter, Tab, Backspace or Escape with the character the PC gives for it under the modifiers
// (Ctrl+Enter 10, Ctrl+Backspace 127, Shift+Tab and Ctrl+Tab none).
KeyEvent control_key(std::uint16_t scan_code, std::uint8_t modifiers);

// What Ctrl with the key that types `key` (unshifted) gives on the PC: letters 1..26, [ \ ] 6 -
// and space their control codes; nothing for keys it leaves without one.
std::optional<std::uint8_t> ctrl_character(char32_t key);

}  // namespace pelimora::front_end
