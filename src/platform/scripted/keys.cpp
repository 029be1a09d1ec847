/*
 * Builds the press and release pairs that scripts feed to the program. A character key gets its
 * scan code from a lookup and the modifiers needed to type it; a plain key carries character 0 and
 * just the caller's modifiers.
 */
#include <string_view>

#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora::scripted {
namespace {

// The modifiers a US keyboard needs held to type the character.
std::uint8_t implied_modifiers(std::uint8_t character) {
  constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  if (character >= 'A' && character <= 'Z') return kShift;
  if (kShifted.find(static_cast<char>(character)) != std::string_view::npos) return kShift;
  // Backspace, Tab, Enter and Escape have keys of their own: 13 implies no modifier, while 3
  // implies kCtrl.
  const bool own_key = character == 8 || character == 9 || character == 13 || character == 27;
  if (character >= 1 && character < 32 && !own_key) return kCtrl;
  return 0;
}

}  // namespace

std::vector<KeyEvent> character_key(std::uint8_t character, std::uint8_t modifiers) {
  const std::uint16_t scan_code = scan::for_character(character);
  // Implied modifiers add to the caller's: 'A' with kCtrl is held as kCtrl and kShift together.
  const auto held = static_cast<std::uint8_t>(modifiers | implied_modifiers(character));
  return {KeyEvent{true, scan_code, character, held}, KeyEvent{false, scan_code, character, held}};
}

std::vector<KeyEvent> plain_key(std::uint16_t scan_code, std::uint8_t modifiers) {
  return {KeyEvent{true, scan_code, 0, modifiers}, KeyEvent{false, scan_code, 0, modifiers}};
}

}  // namespace pelimora::scripted
