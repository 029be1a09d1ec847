/*
 * Translates between characters, keys and the codes a PC keyboard buffer holds, by lookups in
 * constant tables with no state. The scan half goes from an ASCII character back to the US-layout
 * key that types it; the bios half goes from a scan code and its modifiers to the code buffered
 * for a key without a character. Keyboard::receive drops lone modifiers through is_modifier first
 * and turns to extended_code only when an event has no usable character. No result is 0 in the
 * first half and an empty optional in the second.
 */
#include "console/key_codes.hpp"

#include <array>

#include "console/platform.hpp"

namespace pelimora::scan {
namespace {

// The keys of a US layout row by row: the character without Shift, with Shift, and the key.
struct LayoutKey {
  char plain;
  char shifted;
  std::uint16_t scan_code;
};

// Space and the control characters are absent, since for_character settles them itself. Each
// character appears once, so the order of the rows does not affect the result.
constexpr std::array<LayoutKey, 47> kLayout = {{
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},
}};

// Either column may match, so 'a' and 'A' both give 0x1E.
std::uint16_t for_printable(char character) {
  for (const auto& key : kLayout) {
    if (key.plain == character || key.shifted == character) return key.scan_code;
  }
  return 0;
}

}  // namespace

std::uint16_t for_character(std::uint8_t character) {
  switch (character) {
    case 8:
      return kBackspace;
    case 9:
      return kTab;
    case 13:
      return kEnter;
    case 27:
      return kEscape;
    case 28:  // Ctrl+backslash
      return 0x2B;
    case 29:  // Ctrl+]
      return 0x1B;
    case 30:  // Ctrl+^
      return 0x07;
    case 31:  // Ctrl+_
      return 0x0C;
    case ' ':
      return kSpace;
    default:
      break;
  }
  if (character >= 1 && character <= 26) {
    // Code 3 becomes 'a' + 3 - 1 = 'c', and so the key 0x2E.
    return for_printable(static_cast<char>('a' + character - 1));
  }
  // These bounds keep out 127 and everything above it, so the cast to char stays within ASCII.
  if (character > ' ' && character < 127) return for_printable(static_cast<char>(character));
  return 0;
}

// Keyboard::receive asks this only after its pause and break checks, because Num Lock and Scroll
// Lock count as modifiers here yet mean something else together with Ctrl.
bool is_modifier(std::uint16_t scan_code) {
  switch (scan_code) {
    case kLeftShift:
    case kRightShift:
    case kLeftCtrl:
    case kRightCtrl:
    case kLeftAlt:
    case kRightAlt:
    case kCapsLock:
    case kNumLock:
    case kScrollLock:
      return true;
    default:
      return false;
  }
}

}  // namespace pelimora::scan

namespace pelimora::bios {
namespace {

// Codes of one key under no modifier, Shift, Ctrl and Alt; 0 where the BIOS gives nothing.
struct ExtendedCodes {
  std::uint16_t scan_code;
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

// Zero can mark an empty cell because no key in the table has 0 as its extended code; even Ctrl+2,
// which stands for NUL, is stored as 3.
constexpr std::uint8_t kNone = 0;

// Keys whose codes follow a simple rule (F1 to F10, and Alt with letters or the digit row) are
// computed in extended_code before this table is searched. That is why the row for 0x03 has no Alt
// code: Alt+2 has already given 121. Scan codes must stay unique, as the first matching row
// decides.
constexpr std::array<ExtendedCodes, 42> kExtendedKeys = {{
    {scan::kEscape, kNone, kNone, kNone, 1},
    {0x03, kNone, kNone, 3, kNone},  // Ctrl+2 gives the NUL code
    {scan::kBackspace, kNone, kNone, kNone, 14},
    {scan::kTab, kNone, kShiftTab, 148, kNone},
    {0x1A, kNone, kNone, kNone, 26},
    {0x1B, kNone, kNone, kNone, 27},
    {scan::kEnter, kNone, kNone, kNone, 28},
    {0xE01C, kNone, kNone, kNone, 166},  // keypad Enter
    {0x27, kNone, kNone, kNone, 39},
    {0x28, kNone, kNone, kNone, 40},
    {0x29, kNone, kNone, kNone, 41},
    {0x2B, kNone, kNone, kNone, 43},
    {0x33, kNone, kNone, kNone, 51},
    {0x34, kNone, kNone, kNone, 52},
    {0x35, kNone, kNone, kNone, 53},
    {0xE035, kNone, kNone, 149, 164},  // keypad /
    {0x37, kNone, kNone, 150, 55},     // keypad *
    {0x4A, kNone, kNone, 142, 74},     // keypad -
    {0x4C, 76, 76, 143, kNone},        // keypad 5 without Num Lock
    {0x4E, kNone, kNone, 144, 78},     // keypad +
    {scan::kF11, kF11, 135, 137, 139},
    {scan::kF12, kF12, 136, 138, 140},
    // The cursor block and, without Num Lock, the keypad; Alt works on the cursor block only.
    {scan::kHome, kHome, kHome, kCtrlHome, 151},
    {scan::kUp, kUp, kUp, 141, 152},
    {scan::kPageUp, kPageUp, kPageUp, kCtrlPageUp, 153},
    {scan::kLeft, kLeft, kLeft, kCtrlLeft, 155},
    {scan::kRight, kRight, kRight, kCtrlRight, 157},
    {scan::kEnd, kEnd, kEnd, kCtrlEnd, 159},
    {scan::kDown, kDown, kDown, 145, 160},
    {scan::kPageDown, kPageDown, kPageDown, kCtrlPageDown, 161},
    {scan::kInsert, kInsert, kInsert, 146, 162},
    {scan::kDelete, kDelete, kDelete, 147, 163},
    {0x47, kHome, kHome, kCtrlHome, kNone},
    {0x48, kUp, kUp, 141, kNone},
    {0x49, kPageUp, kPageUp, kCtrlPageUp, kNone},
    {0x4B, kLeft, kLeft, kCtrlLeft, kNone},
    {0x4D, kRight, kRight, kCtrlRight, kNone},
    {0x4F, kEnd, kEnd, kCtrlEnd, kNone},
    {0x50, kDown, kDown, 145, kNone},
    {0x51, kPageDown, kPageDown, kCtrlPageDown, kNone},
    {0x52, kInsert, kInsert, 146, kNone},
    {0x53, kDelete, kDelete, 147, kNone},
}};

std::optional<std::uint8_t> present(std::uint8_t code) {
  if (code == kNone) return std::nullopt;
  return code;
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
std::uint8_t pick(const ExtendedCodes& codes, std::uint8_t modifiers) {
  // One modifier wins outright, with no fallback to another column: Ctrl+Shift+Tab gives 148, the
  // Ctrl code, and Alt+Shift+Tab gives nothing.
  if ((modifiers & kAlt) != 0) return codes.alt;
  if ((modifiers & kCtrl) != 0) return codes.ctrl;
  if ((modifiers & kShift) != 0) return codes.shift;
  return codes.plain;
}

bool is_alt_letter(std::uint16_t scan_code) {
  // The three ranges are the letter rows Q to P, A to L and Z to M; the codes between them belong
  // to other keys.
  return (scan_code >= 0x10 && scan_code <= 0x19) || (scan_code >= 0x1E && scan_code <= 0x26) ||
         (scan_code >= 0x2C && scan_code <= 0x32);
}

}  // namespace

std::optional<std::uint8_t> extended_code(std::uint16_t scan_code, std::uint8_t modifiers) {
  const bool alt = (modifiers & kAlt) != 0;
  // Each modifier has its own run of ten consecutive codes, so F3, at index 2, gives 61 alone, 86
  // with Shift, 96 with Ctrl and 106 with Alt. F11 and F12 lie outside this range and come from
  // the table.
  if (scan_code >= scan::kF1 && scan_code < scan::kF1 + 10) {
    const auto index = static_cast<std::uint8_t>(scan_code - scan::kF1);
    if (alt) return static_cast<std::uint8_t>(104 + index);
    if ((modifiers & kCtrl) != 0) return static_cast<std::uint8_t>(94 + index);
    if ((modifiers & kShift) != 0) return static_cast<std::uint8_t>(84 + index);
    return static_cast<std::uint8_t>(kF1 + index);
  }
  // With Alt, a letter's extended code is its scan code unchanged: Alt+Q gives 0x10, or 16.
  if (alt && is_alt_letter(scan_code)) return static_cast<std::uint8_t>(scan_code);
  // Alt with the digit row 1..0, - and = gives 120..131.
  if (alt && scan_code >= 0x02 && scan_code <= 0x0D) {
    // The 0 key follows 9 in scan-code order, so Alt+0 (0x0B) gives 120 + 9 = 129.
    return static_cast<std::uint8_t>(120 + scan_code - 0x02);
  }
  for (const auto& codes : kExtendedKeys) {
    // A matching row ends the search even if the chosen cell is empty; present() then turns its 0
    // into no code, and the keyboard buffers nothing.
    if (codes.scan_code == scan_code) return present(pick(codes, modifiers));
  }
  return std::nullopt;
}

}  // namespace pelimora::bios
