/*
 * Turns the older escape sequences for cursor, editing and function keys into key events, with one
 * lookup for each form of sequence. The lookups share no state, and each returns nothing for input
 * it does not list, so a caller can tell an unknown sequence from a key. Shift is set only where
 * the sequence itself stands for a shifted key.
 */
#include "platform/terminal/key_legacy.hpp"

#include <array>

#include "console/key_codes.hpp"
#include "platform/terminal/key_events.hpp"

namespace pelimora::terminal {
namespace {

constexpr std::uint16_t kKeypadFive = 0x4C;

// F1..F5 from 0 to 4.
std::uint16_t function_key(int index) {
  // Needs consecutive scan codes from F1 on; the table below relies on the same run up to F10 (kF1
  // + 9) and names F11 and F12 separately.
  return static_cast<std::uint16_t>(scan::kF1 + index);
}

struct NumberedKey {
  std::uint32_t number;
  std::uint16_t scan_code;
  std::uint8_t modifiers;
};

// The numbers have gaps (9, 10, 16, 22, 27 and 30 are absent), so the table is searched, not
// indexed by number.
constexpr std::array<NumberedKey, 28> kNumberedKeys = {{
    {1, scan::kHome, 0},         {2, scan::kInsert, 0},       {3, scan::kDelete, 0},
    {4, scan::kEnd, 0},          {5, scan::kPageUp, 0},       {6, scan::kPageDown, 0},
    {7, scan::kHome, 0},         {8, scan::kEnd, 0},          {11, scan::kF1, 0},
    {12, scan::kF1 + 1, 0},      {13, scan::kF1 + 2, 0},      {14, scan::kF1 + 3, 0},
    {15, scan::kF1 + 4, 0},      {17, scan::kF1 + 5, 0},      {18, scan::kF1 + 6, 0},
    {19, scan::kF1 + 7, 0},      {20, scan::kF1 + 8, 0},      {21, scan::kF1 + 9, 0},
    {23, scan::kF11, 0},         {24, scan::kF12, 0},         {25, scan::kF1 + 2, kShift},
    {26, scan::kF1 + 3, kShift}, {28, scan::kF1 + 4, kShift}, {29, scan::kF1 + 5, kShift},
    {31, scan::kF1 + 6, kShift}, {32, scan::kF1 + 7, kShift}, {33, scan::kF1 + 8, kShift},
    {34, scan::kF1 + 9, kShift},
}};

}  // namespace

std::optional<KeyEvent> lettered_key(char final) {
  switch (final) {
    case 'A':
      return plain_key(scan::kUp, 0);
    case 'B':
      return plain_key(scan::kDown, 0);
    case 'C':
      return plain_key(scan::kRight, 0);
    case 'D':
      return plain_key(scan::kLeft, 0);
    case 'H':
      return plain_key(scan::kHome, 0);
    case 'F':
      return plain_key(scan::kEnd, 0);
    case 'E':
      return plain_key(kKeypadFive, 0);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // 'S' - 'P' is 3, which gives F4.
      return plain_key(function_key(final - 'P'), 0);
    case 'Z':
      return control_key(scan::kTab, kShift);
    default:
      return std::nullopt;
  }
}

std::optional<KeyEvent> numbered_key(std::uint32_t number) {
  for (const auto& key : kNumberedKeys) {
    if (key.number == number) return plain_key(key.scan_code, key.modifiers);
  }
  return std::nullopt;
}

std::optional<KeyEvent> linux_function_key(char final) {
  // This check keeps the index within 0 to 4: 'E' gives 4, which is F5.
  if (final < 'A' || final > 'E') return std::nullopt;
  return plain_key(function_key(final - 'A'), 0);
}

}  // namespace pelimora::terminal
