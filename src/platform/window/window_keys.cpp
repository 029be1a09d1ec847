#include "platform/window/window_keys.hpp"

#include <utility>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "platform/front_end/pc_keys.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/pixels/pc_scan_codes.hpp"

namespace pelimora::window {
namespace {

constexpr std::uint16_t kKeypadEnter = 0xE01C;

std::uint8_t modifiers_of(std::uint16_t mod) {
  std::uint8_t modifiers = 0;
  if ((mod & KMOD_SHIFT) != 0) modifiers |= kShift;
  if ((mod & KMOD_CTRL) != 0) modifiers |= kCtrl;
  if ((mod & KMOD_ALT) != 0) modifiers |= kAlt;
  return modifiers;
}

bool is_control_key(std::uint16_t scan_code) {
  return scan_code == scan::kEnter || scan_code == kKeypadEnter || scan_code == scan::kTab ||
         scan_code == scan::kBackspace || scan_code == scan::kEscape;
}

}  // namespace

void WindowKeys::take(const SDL_Event& event, WindowKeyInput& out) {
  switch (event.type) {
    case SDL_KEYDOWN:
      settle(out);
      key_down(event.key, out);
      break;
    case SDL_KEYUP: {
      settle(out);
      const std::uint16_t scan_code = pixels::pc_scan_code(event.key.keysym.scancode);
      if (scan_code != 0) emit({false, scan_code, 0, modifiers_of(event.key.keysym.mod)}, out);
      break;
    }
    case SDL_TEXTINPUT:
      text(event.text.text, out);
      break;
    default:
      break;
  }
}

void WindowKeys::settle(WindowKeyInput& out) {
  if (!pending_) return;
  emit(pending_->event, out);
  pending_.reset();
}

void WindowKeys::key_down(const SDL_KeyboardEvent& key, WindowKeyInput& out) {
  const std::uint16_t scan_code = pixels::pc_scan_code(key.keysym.scancode);
  if (scan_code == 0) return;  // a key the PC does not have; its text, if any, still types
  const std::uint8_t modifiers = modifiers_of(key.keysym.mod);
  const bool ctrl = (modifiers & kCtrl) != 0;
  if (is_control_key(scan_code)) {
    KeyEvent event =
        front_end::control_key(scan_code == kKeypadEnter ? scan::kEnter : scan_code, modifiers);
    event.scan_code = scan_code;
    emit(event, out);
    return;
  }
  if (scan_code == scan::kPause && ctrl) {
    emit({true, scan::kBreak, 0, modifiers}, out);  // Ctrl+Pause is the break key
    return;
  }
  Pending pending{{true, scan_code, 0, modifiers}};
  pending.alt_gr = (key.keysym.mod & KMOD_RALT) != 0 && (key.keysym.mod & KMOD_LALT) == 0;
  if (ctrl) {
    // With Ctrl the PC goes by the key as the layout names it, not by the text.
    const auto sym = static_cast<char32_t>(key.keysym.sym);
    pending.event.character = sym < 128 ? front_end::ctrl_character(sym).value_or(0) : 0;
    pending.takes_text = false;
  } else if ((modifiers & kAlt) != 0 && !pending.alt_gr) {
    pending.takes_text = false;  // Alt combinations have no character
  }
  pending_ = pending;
}

void WindowKeys::text(const char* utf8, WindowKeyInput& out) {
  std::optional<Pending> key = std::exchange(pending_, std::nullopt);
  if (key && !key->takes_text) {
    emit(key->event, out);
    return;
  }
  front_end::Utf8Decoder decoder;
  for (const char* byte = utf8; *byte != '\0'; ++byte) {
    decoder.feed(static_cast<unsigned char>(*byte), [&](char32_t c) {
      const std::optional<std::uint8_t> code = cp437_from_unicode(c);
      if (!code || *code == 0) {
        ++out.untypable;
        key.reset();  // the key that typed it is dropped with it
        return;
      }
      if (key) {
        // Typed with AltGr: the character is the layout's, not an Alt combination.
        if (key->alt_gr) key->event.modifiers &= static_cast<std::uint8_t>(~kAlt);
        key->event.character = *code;
        emit(key->event, out);
        key.reset();
      } else {
        emit(front_end::key_of_character(*code), out);  // text without a key of its own
      }
    });
  }
  if (key) emit(key->event, out);
}

void WindowKeys::emit(const KeyEvent& event, WindowKeyInput& out) {
  out.keys.push_back(substitutes_.apply(event));
}

}  // namespace pelimora::window
