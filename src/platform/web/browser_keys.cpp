#include "platform/web/browser_keys.hpp"

#include <array>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"

namespace pelimora::web {
namespace {

struct KeyPlace {
  std::string_view code;
  std::uint16_t scan_code;
  // What Ctrl with this key types on the PC (it goes by the key, not the layout's character);
  // 0 for none (Ctrl+2 types the NUL code, which is no character too).
  std::uint8_t ctrl_character = 0;
};

// KeyboardEvent.code values of the PC keyboard, with their set-1 make codes.
constexpr std::array kPlaces = {
    KeyPlace{"Escape", scan::kEscape},
    KeyPlace{"Digit1", 0x02},
    KeyPlace{"Digit2", 0x03},
    KeyPlace{"Digit3", 0x04},
    KeyPlace{"Digit4", 0x05},
    KeyPlace{"Digit5", 0x06},
    KeyPlace{"Digit6", 0x07, 30},
    KeyPlace{"Digit7", 0x08},
    KeyPlace{"Digit8", 0x09},
    KeyPlace{"Digit9", 0x0A},
    KeyPlace{"Digit0", 0x0B},
    KeyPlace{"Minus", 0x0C, 31},
    KeyPlace{"Equal", 0x0D},
    KeyPlace{"Backspace", scan::kBackspace},
    KeyPlace{"Tab", scan::kTab},
    KeyPlace{"KeyQ", 0x10, 17},
    KeyPlace{"KeyW", 0x11, 23},
    KeyPlace{"KeyE", 0x12, 5},
    KeyPlace{"KeyR", 0x13, 18},
    KeyPlace{"KeyT", 0x14, 20},
    KeyPlace{"KeyY", 0x15, 25},
    KeyPlace{"KeyU", 0x16, 21},
    KeyPlace{"KeyI", 0x17, 9},
    KeyPlace{"KeyO", 0x18, 15},
    KeyPlace{"KeyP", 0x19, 16},
    KeyPlace{"BracketLeft", 0x1A, 27},
    KeyPlace{"BracketRight", 0x1B, 29},
    KeyPlace{"Enter", scan::kEnter},
    KeyPlace{"ControlLeft", scan::kLeftCtrl},
    KeyPlace{"KeyA", 0x1E, 1},
    KeyPlace{"KeyS", 0x1F, 19},
    KeyPlace{"KeyD", 0x20, 4},
    KeyPlace{"KeyF", 0x21, 6},
    KeyPlace{"KeyG", 0x22, 7},
    KeyPlace{"KeyH", 0x23, 8},
    KeyPlace{"KeyJ", 0x24, 10},
    KeyPlace{"KeyK", 0x25, 11},
    KeyPlace{"KeyL", 0x26, 12},
    KeyPlace{"Semicolon", 0x27},
    KeyPlace{"Quote", 0x28},
    KeyPlace{"Backquote", 0x29},
    KeyPlace{"ShiftLeft", scan::kLeftShift},
    KeyPlace{"Backslash", 0x2B, 28},
    KeyPlace{"KeyZ", 0x2C, 26},
    KeyPlace{"KeyX", 0x2D, 24},
    KeyPlace{"KeyC", 0x2E, 3},
    KeyPlace{"KeyV", 0x2F, 22},
    KeyPlace{"KeyB", 0x30, 2},
    KeyPlace{"KeyN", 0x31, 14},
    KeyPlace{"KeyM", 0x32, 13},
    KeyPlace{"Comma", 0x33},
    KeyPlace{"Period", 0x34},
    KeyPlace{"Slash", 0x35},
    KeyPlace{"ShiftRight", scan::kRightShift},
    KeyPlace{"NumpadMultiply", 0x37},
    KeyPlace{"AltLeft", scan::kLeftAlt},
    KeyPlace{"Space", scan::kSpace, 32},
    KeyPlace{"CapsLock", scan::kCapsLock},
    KeyPlace{"F1", 0x3B},
    KeyPlace{"F2", 0x3C},
    KeyPlace{"F3", 0x3D},
    KeyPlace{"F4", 0x3E},
    KeyPlace{"F5", 0x3F},
    KeyPlace{"F6", 0x40},
    KeyPlace{"F7", 0x41},
    KeyPlace{"F8", 0x42},
    KeyPlace{"F9", 0x43},
    KeyPlace{"F10", 0x44},
    KeyPlace{"NumLock", scan::kNumLock},
    KeyPlace{"ScrollLock", scan::kScrollLock},
    KeyPlace{"Numpad7", 0x47},
    KeyPlace{"Numpad8", 0x48},
    KeyPlace{"Numpad9", 0x49},
    KeyPlace{"NumpadSubtract", 0x4A},
    KeyPlace{"Numpad4", 0x4B},
    KeyPlace{"Numpad5", 0x4C},
    KeyPlace{"Numpad6", 0x4D},
    KeyPlace{"NumpadAdd", 0x4E},
    KeyPlace{"Numpad1", 0x4F},
    KeyPlace{"Numpad2", 0x50},
    KeyPlace{"Numpad3", 0x51},
    KeyPlace{"Numpad0", 0x52},
    KeyPlace{"NumpadDecimal", 0x53},
    KeyPlace{"IntlBackslash", 0x56},
    KeyPlace{"F11", scan::kF11},
    KeyPlace{"F12", scan::kF12},
    KeyPlace{"NumpadEnter", 0xE01C},
    KeyPlace{"ControlRight", scan::kRightCtrl},
    KeyPlace{"NumpadDivide", 0xE035},
    KeyPlace{"PrintScreen", scan::kPrintScreen},
    KeyPlace{"AltRight", scan::kRightAlt},
    KeyPlace{"Pause", scan::kPause},
    KeyPlace{"Home", scan::kHome},
    KeyPlace{"ArrowUp", scan::kUp},
    KeyPlace{"PageUp", scan::kPageUp},
    KeyPlace{"ArrowLeft", scan::kLeft},
    KeyPlace{"ArrowRight", scan::kRight},
    KeyPlace{"End", scan::kEnd},
    KeyPlace{"ArrowDown", scan::kDown},
    KeyPlace{"PageDown", scan::kPageDown},
    KeyPlace{"Insert", scan::kInsert},
    KeyPlace{"Delete", scan::kDelete},
};

bool with(std::uint8_t modifiers, Modifier modifier) {
  return (modifiers & modifier) != 0;
}

// Enter, Tab, Backspace and Escape type control codes of their own, as the PC gives them under
// the modifiers (Ctrl+Enter 10, Ctrl+Backspace 127, Shift+Tab and Ctrl+Tab none).
std::optional<std::uint8_t> control_key_character(std::uint16_t scan_code, std::uint8_t modifiers) {
  const bool ctrl = with(modifiers, kCtrl);
  switch (scan_code) {
    case scan::kEnter:
    case 0xE01C:
      return ctrl ? 10 : 13;
    case scan::kBackspace:
      return ctrl ? 127 : 8;
    case scan::kTab:
      return with(modifiers, static_cast<Modifier>(kShift | kCtrl)) ? 0 : 9;
    case scan::kEscape:
      return 27;
    default:
      return std::nullopt;
  }
}

std::uint8_t character_of(const KeyPlace& place, const BrowserKey& key) {
  if (const auto control = control_key_character(place.scan_code, key.modifiers)) return *control;
  if (with(key.modifiers, kCtrl)) return place.ctrl_character;
  if (key.text == 0 || with(key.modifiers, kAlt)) return 0;
  // A character the code page lacks types nothing; the key still goes down and up.
  return cp437_from_unicode(key.text).value_or(0);
}

}  // namespace

std::optional<KeyEvent> key_event_of(const BrowserKey& key) {
  for (const KeyPlace& place : kPlaces) {
    if (place.code != key.code) continue;
    std::uint16_t scan_code = place.scan_code;
    // Ctrl+Pause is the break key.
    if (scan_code == scan::kPause && with(key.modifiers, kCtrl)) scan_code = scan::kBreak;
    return KeyEvent{key.pressed, scan_code, character_of(place, key), key.modifiers};
  }
  return std::nullopt;
}

}  // namespace pelimora::web
