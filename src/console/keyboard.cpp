#include "console/keyboard.hpp"

#include "console/key_codes.hpp"

namespace pelimora {
namespace {

bool with_ctrl(const KeyEvent& event) {
  return (event.modifiers & kCtrl) != 0;
}

bool is_pause_key(const KeyEvent& event) {
  return event.scan_code == scan::kPause || (with_ctrl(event) && event.scan_code == scan::kNumLock);
}

bool is_echo_toggle_key(const KeyEvent& event) {
  return with_ctrl(event) && event.scan_code == scan::kPrintScreen;
}

bool is_break_key(const KeyEvent& event) {
  return event.scan_code == scan::kBreak ||
         (with_ctrl(event) && event.scan_code == scan::kScrollLock);
}

// Keys that leave a pause running: Ins, the lock keys, Alt, Ctrl and Shift. The prefixed keys
// count as the key whose code they extend (the Pause key is Num Lock, Break is Scroll Lock).
bool keeps_pause(std::uint16_t scan_code) {
  switch (scan_code & 0xFF) {
    case scan::kInsert & 0xFF:
    case scan::kCapsLock:
    case scan::kNumLock:
    case scan::kScrollLock:
    case scan::kLeftAlt:
    case scan::kLeftCtrl:
    case scan::kLeftShift:
    case scan::kRightShift:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Keyboard::receive(const KeyEvent& event) {
  if (paused_) {
    if (!keeps_pause(event.scan_code)) {
      paused_ = false;
      return event.pressed;
    }
    // Pressing the pause key again while paused changes nothing.
    if (is_pause_key(event)) return event.pressed;
  }
  if (!event.pressed) return false;
  if (is_pause_key(event)) {
    pause_requested_ = true;
  } else if (is_echo_toggle_key(event)) {
    echo_toggle_requested_ = !echo_toggle_requested_;
  } else if (is_break_key(event)) {
    buffer_.push_back({KeyEntry::Kind::Break, 0});
  } else if (scan::is_modifier(event.scan_code)) {
    // Modifier keys alone give nothing.
  } else if (event.character != 0 && (event.modifiers & kAlt) == 0) {
    buffer_.push_back({KeyEntry::Kind::Character, event.character});
  } else if (const auto code = bios::extended_code(event.scan_code, event.modifiers)) {
    buffer_.push_back({KeyEntry::Kind::Extended, *code});
  }
  return true;
}

std::optional<KeyEntry> Keyboard::take() {
  if (buffer_.empty()) return std::nullopt;
  const KeyEntry entry = buffer_.front();
  buffer_.pop_front();
  return entry;
}

bool Keyboard::take_pause_request() {
  const bool requested = pause_requested_;
  pause_requested_ = false;
  return requested;
}

bool Keyboard::take_echo_toggle() {
  const bool requested = echo_toggle_requested_;
  echo_toggle_requested_ = false;
  return requested;
}

}  // namespace pelimora
