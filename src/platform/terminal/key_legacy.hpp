#pragma once
// The cursor and function keys in the sequences of xterm, VTE, tmux and the Linux console.

#include <cstdint>
#include <optional>

#include "console/platform.hpp"

namespace pelimora::terminal {

// CSI or SS3 with one of the final letters A B C D (arrows), H F (Home, End), E (keypad 5),
// P Q R S (F1..F4), Z (Shift+Tab); the key without the sequence's own modifiers.
std::optional<KeyEvent> lettered_key(char final);

// CSI number ~: Home 1 or 7, Ins 2, Del 3, End 4 or 8, PgUp 5, PgDn 6, F1..F12 as 11..24, and
// the Linux console's Shift+F3..F10 from 25 to 34.
std::optional<KeyEvent> numbered_key(std::uint32_t number);

// The Linux console's F1..F5: CSI [ A to CSI [ E.
std::optional<KeyEvent> linux_function_key(char final);

}  // namespace pelimora::terminal
