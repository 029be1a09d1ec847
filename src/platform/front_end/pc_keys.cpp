/*
 * Completes a key press from the part of it that a front end knows, a character or a scan code
 * with modifiers; releases are not made here.
 */
#include "platform/front_end/pc_keys.hpp"

#include "console/key_codes.hpp"

namespace pelimora::front_end {
namespace {

constexpr std::uint8_t kCtrlTwoScanCode = 0x03;  // Ctrl+2 gives the NUL code

}  // namespace

KeyEvent key_of_character(std::uint8_t code) {
  if (code == 0) return plain_key(kCtrlTwoScanCode, kCtrl);
  if (code == 127) return {true, scan::kBackspace, code, kCtrl};  // as Ctrl+Backspace gives it
  // Codes 8, 9, 13 and 27 have keys of their own and so carry no Ctrl, while code 3 does, as
  // Ctrl+C.
  const bool ctrl_combination = code < 32 && code != 8 && code != 9 && code != 13 && code != 27;
  return {true, scan::for_character(code), code,
          static_cast<std::uint8_t>(ctrl_combination ? kCtrl : 0)};
}

KeyEvent control_key(std::uint16_t scan_code, std::uint8_t modifiers) {
  const bool ctrl = (modifiers & kCtrl) != 0;
  std::uint8_t character = 0;
  switch (scan_code) {
    case scan::kEnter:
      character = ctrl ? 10 : 13;
      break;
    case scan::kBackspace:
      character = ctrl ? 127 : 8;
      break;
    case scan::kTab:
      character = (modifiers & (kShift | kCtrl)) != 0 ? 0 : 9;
      break;
    case scan::kEscape:
      character = 27;
      break;
    // Any other key keeps character 0, with its scan code and modifiers passed on.
    default:
      break;
  }
  return {true, scan_code, character, modifiers};
}

std::optional<std::uint8_t> ctrl_character(char32_t key) {
  // 'c' gives 3. Capitals are not matched, so the caller must pass the unshifted key.
  if (key >= 'a' && key <= 'z') return static_cast<std::uint8_t>(key - 'a' + 1);
  switch (key) {
    case '[':
      return 27;
    case '\\':
      return 28;
    case ']':
      return 29;
    case '6':
      return 30;
    case '-':
      return 31;
    case ' ':
      return 32;
    default:
      return std::nullopt;
  }
}

}  // namespace pelimora::front_end
