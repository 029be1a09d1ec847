/*
 * Turns a browser's key event into a PC key event in two steps: the physical key's name is looked
 * up for a scan code, then the first case that applies settles the character. Control keys such as
 * Enter and Tab come first, then Ctrl combinations, then keys with Alt or without text, and last
 * plain text through code page 437. Nothing is kept between calls, so a press and its release are
 * translated separately, each from the modifiers it carries.
 */
#include "platform/web/browser_keys.hpp"

#include <array>
#include <utility>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "platform/front_end/pc_keys.hpp"
#include "platform/pixels/pc_scan_codes.hpp"

namespace pelimora::web {
namespace {

// Kept apart from the main Enter's code so that the event can still tell which of the two keys it
// was.
constexpr std::uint16_t kKeypadEnter = 0xE01C;

// KeyboardEvent.code names the USB HID usage of the key (UI Events' code values); the window's
// table gives that usage's PC scan code.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 112> kUsages = {{
    {"KeyA", 0x04},
    {"KeyB", 0x05},
    {"KeyC", 0x06},
    {"KeyD", 0x07},
    {"KeyE", 0x08},
    {"KeyF", 0x09},
    {"KeyG", 0x0A},
    {"KeyH", 0x0B},
    {"KeyI", 0x0C},
    {"KeyJ", 0x0D},
    {"KeyK", 0x0E},
    {"KeyL", 0x0F},
    {"KeyM", 0x10},
    {"KeyN", 0x11},
    {"KeyO", 0x12},
    {"KeyP", 0x13},
    {"KeyQ", 0x14},
    {"KeyR", 0x15},
    {"KeyS", 0x16},
    {"KeyT", 0x17},
    {"KeyU", 0x18},
    {"KeyV", 0x19},
    {"KeyW", 0x1A},
    {"KeyX", 0x1B},
    {"KeyY", 0x1C},
    {"KeyZ", 0x1D},
    {"Digit1", 0x1E},
    {"Digit2", 0x1F},
    {"Digit3", 0x20},
    {"Digit4", 0x21},
    {"Digit5", 0x22},
    {"Digit6", 0x23},
    {"Digit7", 0x24},
    {"Digit8", 0x25},
    {"Digit9", 0x26},
    {"Digit0", 0x27},
    {"Enter", 0x28},
    {"Escape", 0x29},
    {"Backspace", 0x2A},
    {"Tab", 0x2B},
    {"Space", 0x2C},
    {"Minus", 0x2D},
    {"Equal", 0x2E},
    {"BracketLeft", 0x2F},
    {"BracketRight", 0x30},
    {"Backslash", 0x31},
    {"IntlHash", 0x32},
    {"Semicolon", 0x33},
    {"Quote", 0x34},
    {"Backquote", 0x35},
    {"Comma", 0x36},
    {"Period", 0x37},
    {"Slash", 0x38},
    {"CapsLock", 0x39},
    {"F1", 0x3A},
    {"F2", 0x3B},
    {"F3", 0x3C},
    {"F4", 0x3D},
    {"F5", 0x3E},
    {"F6", 0x3F},
    {"F7", 0x40},
    {"F8", 0x41},
    {"F9", 0x42},
    {"F10", 0x43},
    {"F11", 0x44},
    {"F12", 0x45},
    {"PrintScreen", 0x46},
    {"ScrollLock", 0x47},
    {"Pause", 0x48},
    {"Insert", 0x49},
    {"Home", 0x4A},
    {"PageUp", 0x4B},
    {"Delete", 0x4C},
    {"End", 0x4D},
    {"PageDown", 0x4E},
    {"ArrowRight", 0x4F},
    {"ArrowLeft", 0x50},
    {"ArrowDown", 0x51},
    {"ArrowUp", 0x52},
    {"NumLock", 0x53},
    {"NumpadDivide", 0x54},
    {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56},
    {"NumpadAdd", 0x57},
    {"NumpadEnter", 0x58},
    {"Numpad1", 0x59},
    {"Numpad2", 0x5A},
    {"Numpad3", 0x5B},
    {"Numpad4", 0x5C},
    {"Numpad5", 0x5D},
    {"Numpad6", 0x5E},
    {"Numpad7", 0x5F},
    {"Numpad8", 0x60},
    {"Numpad9", 0x61},
    {"Numpad0", 0x62},
    {"NumpadDecimal", 0x63},
    {"IntlBackslash", 0x64},
    {"ContextMenu", 0x65},
    {"NumpadEqual", 0x67},
    {"IntlRo", 0x87},
    {"KanaMode", 0x88},
    {"IntlYen", 0x89},
    {"Convert", 0x8A},
    {"NonConvert", 0x8B},
    {"ControlLeft", 0xE0},
    {"ShiftLeft", 0xE1},
    {"AltLeft", 0xE2},
    {"MetaLeft", 0xE3},
    {"ControlRight", 0xE4},
    {"ShiftRight", 0xE5},
    {"AltRight", 0xE6},
    {"MetaRight", 0xE7},
}};

bool with(std::uint8_t modifiers, Modifier modifier) {
  return (modifiers & modifier) != 0;
}

// A linear search by exact name. 0 stands for no key: a name missing from the table gives it, and
// key_event_of then returns nothing.
std::uint16_t scan_code_of(std::string_view code) {
  for (const auto& [name, usage] : kUsages) {
    if (name == code) return pixels::pc_scan_code(usage);
  }
  return 0;
}

bool is_control_key(std::uint16_t scan_code) {
  return scan_code == scan::kEnter || scan_code == kKeypadEnter || scan_code == scan::kBackspace ||
         scan_code == scan::kTab || scan_code == scan::kEscape;
}

// Only ASCII capitals change; an accented capital comes back as it is.
char32_t lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace

std::optional<BrowserKeyEvent> key_event_of(const BrowserKey& key) {
  std::uint16_t scan_code = scan_code_of(key.code);
  if (scan_code == 0) return std::nullopt;
  // Ctrl+Pause is the break key.
  if (scan_code == scan::kPause && with(key.modifiers, kCtrl)) scan_code = scan::kBreak;
  // Settled before the Ctrl and text cases, so these keys get their event from control_key
  // whatever modifiers are held.
  if (is_control_key(scan_code)) {
    KeyEvent event =
        front_end::control_key(scan_code == kKeypadEnter ? scan::kEnter : scan_code, key.modifiers);
    event.pressed = key.pressed;
    // control_key was given the main Enter's code for the keypad's, so the key's own code is put
    // back here.
    event.scan_code = scan_code;
    return BrowserKeyEvent{event};
  }
  KeyEvent event{key.pressed, scan_code, 0, key.modifiers};
  // Tested before Alt, so a key with both held is treated as a Ctrl combination.
  if (with(key.modifiers, kCtrl)) {
    // Ctrl goes by the key the layout labels, as the window's does.
    const char32_t typed = lower(key.text);
    // Without a control character for the key, the character is 0 and the event still goes out
    // with its scan code, not marked untypable.
    event.character = typed < 128 ? front_end::ctrl_character(typed).value_or(0) : 0;
    return BrowserKeyEvent{event};
  }
  if (key.text == 0 || with(key.modifiers, kAlt)) return BrowserKeyEvent{event};
  const auto code = cp437_from_unicode(key.text);
  event.character = code.value_or(0);
  // Only the press is marked, so one keystroke is not reported twice: the euro sign, which the
  // code page lacks, gives character 0 both times but untypable only going down.
  return BrowserKeyEvent{event, key.pressed && !code};
}

}  // namespace pelimora::web
