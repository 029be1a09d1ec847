#pragma once
// PC keyboard scan codes (set 1 make codes; E0-prefixed keys carry 0xE0 in the high byte) and the
// BIOS extended codes that reach the keyboard buffer for keys without a character.

#include <cstdint>
#include <optional>

namespace pelimora::scan {

inline constexpr std::uint16_t kEscape = 0x01;
inline constexpr std::uint16_t kBackspace = 0x0E;
inline constexpr std::uint16_t kTab = 0x0F;
inline constexpr std::uint16_t kEnter = 0x1C;
inline constexpr std::uint16_t kLeftCtrl = 0x1D;
inline constexpr std::uint16_t kLeftShift = 0x2A;
inline constexpr std::uint16_t kRightShift = 0x36;
inline constexpr std::uint16_t kLeftAlt = 0x38;
inline constexpr std::uint16_t kSpace = 0x39;
inline constexpr std::uint16_t kCapsLock = 0x3A;
inline constexpr std::uint16_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint16_t kNumLock = 0x45;
inline constexpr std::uint16_t kScrollLock = 0x46;
inline constexpr std::uint16_t kF11 = 0x57;
inline constexpr std::uint16_t kF12 = 0x58;
inline constexpr std::uint16_t kRightCtrl = 0xE01D;
inline constexpr std::uint16_t kPrintScreen = 0xE037;
inline constexpr std::uint16_t kRightAlt = 0xE038;
inline constexpr std::uint16_t kBreak = 0xE046;  // Ctrl+Pause
inline constexpr std::uint16_t kHome = 0xE047;
inline constexpr std::uint16_t kUp = 0xE048;
inline constexpr std::uint16_t kPageUp = 0xE049;
inline constexpr std::uint16_t kLeft = 0xE04B;
inline constexpr std::uint16_t kRight = 0xE04D;
inline constexpr std::uint16_t kEnd = 0xE04F;
inline constexpr std::uint16_t kDown = 0xE050;
inline constexpr std::uint16_t kPageDown = 0xE051;
inline constexpr std::uint16_t kInsert = 0xE052;
inline constexpr std::uint16_t kDelete = 0xE053;
inline constexpr std::uint16_t kPause =
    0xE11D;  // the Pause key, which the PC reads as Ctrl+Num Lock

// The scan code of the key that types an ASCII character on a US layout (letters either case,
// digits and punctuation, Enter, Tab, Backspace, Escape, space, Ctrl+letter codes 1..26); 0 if
// none.
std::uint16_t for_character(std::uint8_t character);

// True for Shift, Ctrl, Alt, Caps Lock, Num Lock and Scroll Lock: keys that alone give nothing.
bool is_modifier(std::uint16_t scan_code);

}  // namespace pelimora::scan

namespace pelimora::bios {

// Extended codes as the keyboard buffer holds them (what poll_key returns after the 0).
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;

// The extended code of a key without a character under the given modifiers, as the PC's BIOS
// forms it (Ctrl+Left is 115, Shift+F1 84, Alt+A 30, Shift+Tab 15); nothing for keys it ignores.
std::optional<std::uint8_t> extended_code(std::uint16_t scan_code, std::uint8_t modifiers);

}  // namespace pelimora::bios
