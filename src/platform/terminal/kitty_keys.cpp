/*
 * Translates kitty keyboard codes into PC key events along two separate paths. Functional keys get
 * a fixed scan code from a switch or a table, while text keys get theirs from the key's place on a
 * US layout and their character from what was typed. Both paths leave the character at 0 when
 * there is none to give, and keep the modifiers in the event.
 */
#include "platform/terminal/kitty_keys.hpp"

#include <array>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "platform/terminal/key_events.hpp"

namespace pelimora::terminal {
namespace {

constexpr std::uint32_t kEnterCode = 13;
constexpr std::uint32_t kTabCode = 9;
constexpr std::uint32_t kBackspaceCode = 127;
constexpr std::uint32_t kEscapeCode = 27;
constexpr std::uint32_t kPauseCode = 57362;
constexpr std::uint32_t kKeypadEnterCode = 57414;
constexpr std::uint16_t kKeypadEnter = 0xE01C;

struct FunctionalKey {
  std::uint32_t code;
  std::uint16_t scan_code;
  std::uint8_t character;  // typed without Ctrl or Alt
};

// Keypad keys appear twice with the same scan code: 57399 is 0x52 typing '0', and 57425 is 0x52
// typing nothing. The character column alone tells them apart.
constexpr std::array<FunctionalKey, 43> kFunctionalKeys = {{
    {57358, scan::kCapsLock, 0},
    {57359, scan::kScrollLock, 0},
    {57360, scan::kNumLock, 0},
    {57361, scan::kPrintScreen, 0},
    {kPauseCode, scan::kPause, 0},
    {57363, 0xE05D, 0},  // Menu
    // The keypad: digits, operators, then the keys it gives without Num Lock.
    {57399, 0x52, '0'},
    {57400, 0x4F, '1'},
    {57401, 0x50, '2'},
    {57402, 0x51, '3'},
    {57403, 0x4B, '4'},
    {57404, 0x4C, '5'},
    {57405, 0x4D, '6'},
    {57406, 0x47, '7'},
    {57407, 0x48, '8'},
    {57408, 0x49, '9'},
    {57409, 0x53, '.'},
    {57410, 0xE035, '/'},
    {57411, 0x37, '*'},
    {57412, 0x4A, '-'},
    {57413, 0x4E, '+'},
    {57415, 0x0D, '='},  // the PC keypad has none: the = key
    {57416, 0x53, ','},
    {57417, 0x4B, 0},
    {57418, 0x4D, 0},
    {57419, 0x48, 0},
    {57420, 0x50, 0},
    {57421, 0x49, 0},
    {57422, 0x51, 0},
    {57423, 0x47, 0},
    {57424, 0x4F, 0},
    {57425, 0x52, 0},
    {57426, 0x53, 0},
    {57427, 0x4C, 0},
    // Modifier keys alone; AltGr is the PC's right Alt.
    {57441, scan::kLeftShift, 0},
    {57442, scan::kLeftCtrl, 0},
    {57443, scan::kLeftAlt, 0},
    {57444, 0xE05B, 0},  // left Super (Windows key)
    {57447, scan::kRightShift, 0},
    {57448, scan::kRightCtrl, 0},
    {57449, scan::kRightAlt, 0},
    {57450, 0xE05C, 0},  // right Super
    {57453, scan::kRightAlt, 0},
}};

bool with(std::uint8_t modifiers, std::uint8_t modifier) {
  return (modifiers & modifier) != 0;
}

// Changes ASCII letters only; other characters pass through as they are.
char32_t lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Works out the character when the terminal did not report the text. With Shift, the reported
// shifted character wins, and otherwise only ASCII letters are raised: 'a' becomes 'A', but '1'
// stays '1' because its shifted form depends on the layout.
char32_t typed_without_text(const TextKey& key) {
  if (!with(key.modifiers, kShift)) return static_cast<char32_t>(key.code);
  if (key.shifted) return static_cast<char32_t>(*key.shifted);
  const auto code = static_cast<char32_t>(key.code);
  return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

}  // namespace

std::optional<KeyEvent> kitty_functional_key(std::uint32_t code, std::uint8_t modifiers) {
  switch (code) {
    case kEnterCode:
      return control_key(scan::kEnter, modifiers);
    case kTabCode:
      return control_key(scan::kTab, modifiers);
    case kBackspaceCode:
      return control_key(scan::kBackspace, modifiers);
    case kEscapeCode:
      return control_key(scan::kEscape, modifiers);
    case kKeypadEnterCode: {
      KeyEvent enter = control_key(scan::kEnter, modifiers);
      // Only the scan code differs from the main Enter key; the character stays as control_key set
      // it for these modifiers.
      enter.scan_code = kKeypadEnter;
      return enter;
    }
    case kPauseCode:
      // Ctrl+Pause is the break key.
      return plain_key(with(modifiers, kCtrl) ? scan::kBreak : scan::kPause, modifiers);
    default:
      break;
  }
  for (const auto& key : kFunctionalKeys) {
    if (key.code != code) continue;
    // Shift alone does not suppress the character, so Shift with keypad '+' still types '+'.
    const bool types = !with(modifiers, kCtrl) && !with(modifiers, kAlt);
    return KeyEvent{true, key.scan_code, types ? key.character : std::uint8_t{0}, modifiers};
  }
  return std::nullopt;
}

TextKeyEvent text_key(const TextKey& key) {
  // The US-layout character takes priority, so a Cyrillic key reported with base 'a' gets the scan
  // code of A. Lowering it makes 'A' and 'a' the same place.
  const char32_t place = lower(static_cast<char32_t>(key.base.value_or(key.code)));
  const std::uint16_t scan_code =
      place < 128 ? scan::for_character(static_cast<std::uint8_t>(place)) : 0;
  // The character starts at 0 and is filled in only once one is found; scan code and modifiers
  // hold for every return below.
  KeyEvent event{true, scan_code, 0, key.modifiers};
  // With Ctrl the PC goes by the key, not by the character the layout gives it.
  if (with(key.modifiers, kCtrl)) {
    // A key without a control character keeps its scan code and 0 as character, and is not
    // reported as untypable.
    event.character = ctrl_character(place).value_or(0);
    return {event};
  }
  const char32_t typed = key.text.value_or(typed_without_text(key));
  const auto code = cp437_from_unicode(typed);
  // Code 0 means "no character" in an event, so it cannot count as typed text.
  if (code && *code != 0) {
    event.character = *code;
    return {event};
  }
  // With Alt held, a missing character is no loss worth reporting: the event still carries the
  // scan code and the modifier.
  return {event, !with(key.modifiers, kAlt)};
}

}  // namespace pelimora::terminal
