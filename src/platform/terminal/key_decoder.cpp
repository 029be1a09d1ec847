#include "platform/terminal/key_decoder.hpp"

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "platform/terminal/key_events.hpp"
#include "platform/terminal/key_legacy.hpp"

namespace pelimora::terminal {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 256;  // far beyond any key report
constexpr std::uint32_t kFirstPrivateUseCode = 57344;
constexpr std::uint32_t kLastPrivateUseCode = 63743;
constexpr std::uint32_t kReleaseEvent = 3;
constexpr std::uint32_t kModifyOtherKeys = 27;  // xterm's CSI 27 ; modifiers ; code ~

bool is_private_use(std::uint32_t code) {
  return code >= kFirstPrivateUseCode && code <= kLastPrivateUseCode;
}

bool is_final_byte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

bool is_parameter_or_intermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;
}

// The key of a character typed as such; most terminals send 127 for Backspace.
KeyEvent typed_key(std::uint8_t code) {
  if (code == 127) return control_key(scan::kBackspace, 0);
  return key_of_character(code);
}

// The field of a key sequence that holds its modifiers (and event type): the second, or for the
// short forms without a key number (SS3 2 P) the first.
std::size_t modifier_field(const SequenceParameters& parameters) {
  return parameters.fields.size() > 1 ? 1 : 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, DecodedInput& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Ground:
        ground_byte(byte, out);
        break;
      case State::Escape:
        escape_byte(byte, out);
        break;
      case State::Csi:
      case State::Ss3:
      case State::LinuxFunction:
        sequence_byte(byte, out);
        break;
    }
  }
}

bool KeyDecoder::awaiting_more() const {
  return state_ != State::Ground || utf8_.pending();
}

void KeyDecoder::timeout(DecodedInput& out) {
  switch (state_) {
    case State::Ground:
      if (utf8_.pending()) {
        utf8_.reset();
        ++out.dropped_characters;
      }
      break;
    case State::Escape:
      // ESC ESC alone is Escape typed twice.
      if (alt_) escape_key(out);
      escape_key(out);
      break;
    case State::Csi:
    case State::Ss3:
      // ESC [ and ESC O alone are Alt+[ and Alt+O.
      if (sequence_.empty()) {
        if (alt_) escape_key(out);
        alt_ = true;
        character(state_ == State::Csi ? U'[' : U'O', out);
      }
      break;
    case State::LinuxFunction:
      break;
  }
  restart();
}

void KeyDecoder::restart() {
  state_ = State::Ground;
  alt_ = false;
  sequence_.clear();
  sequence_too_long_ = false;
}

void KeyDecoder::ground_byte(unsigned char byte, DecodedInput& out) {
  utf8_.feed(byte, [&](char32_t c) { character(c, out); });
}

void KeyDecoder::character(char32_t c, DecodedInput& out) {
  if (c == kEsc) {
    state_ = State::Escape;
    alt_ = false;
    return;
  }
  if (const auto code = cp437_from_unicode(c)) {
    emit(typed_key(*code), out);
  } else {
    ++out.dropped_characters;
  }
  alt_ = false;
}

void KeyDecoder::escape_byte(unsigned char byte, DecodedInput& out) {
  switch (byte) {
    case '[':
      state_ = State::Csi;
      return;
    case 'O':
      state_ = State::Ss3;
      return;
    case kEsc:
      // ESC ESC may still be Alt with a sequence (ESC ESC [ A); at a third ESC the first one was
      // the Escape key.
      if (alt_) escape_key(out);
      alt_ = true;
      return;
    default:
      if (alt_) escape_key(out);
      alt_ = true;
      state_ = State::Ground;
      ground_byte(byte, out);
  }
}

void KeyDecoder::escape_key(DecodedInput& out) {
  out.keys.push_back(control_key(scan::kEscape, 0));
}

void KeyDecoder::sequence_byte(unsigned char byte, DecodedInput& out) {
  if (state_ == State::Csi && sequence_.empty() && byte == '[') {
    state_ = State::LinuxFunction;
  } else if (is_parameter_or_intermediate(byte) && state_ != State::LinuxFunction) {
    if (sequence_.size() < kLongestSequence) {
      sequence_ += static_cast<char>(byte);
    } else {
      sequence_too_long_ = true;
    }
  } else if (is_final_byte(byte)) {
    finish_sequence(static_cast<char>(byte), out);
    restart();
  } else {
    // A sequence cut short by a control byte or a character: it is dropped, the byte is not.
    restart();
    ground_byte(byte, out);
  }
}

void KeyDecoder::finish_sequence(char final, DecodedInput& out) {
  if (state_ == State::LinuxFunction) {
    if (const auto key = linux_function_key(final)) emit(*key, out);
    return;
  }
  const SequenceParameters parameters = parse_parameters(sequence_);
  if (parameters.malformed || sequence_too_long_) return;
  if (parameters.marker == '?' && state_ == State::Csi) {
    if (final == 'u') out.kitty_flags = static_cast<int>(parameters.value_or(0, 0));
    if (final == 'c') out.primary_attributes = true;
    return;
  }
  if (parameters.marker != 0) return;
  // SS3 has only the lettered forms.
  if (state_ == State::Ss3 && (final == 'u' || final == '~')) return;
  sequence_key(final, parameters, out);
}

void KeyDecoder::sequence_key(char final, const SequenceParameters& parameters, DecodedInput& out) {
  const std::size_t field = final == 'u' || final == '~' ? 1 : modifier_field(parameters);
  const std::uint8_t modifiers = modifiers_of_parameter(parameters.value_or(field, 1));
  const bool pressed = parameters.value(field, 1).value_or(1) != kReleaseEvent;
  const std::uint32_t number = parameters.value_or(0, 0);
  if (final == 'u') {
    const auto text = parameters.value(2);
    code_key({number, parameters.value(0, 1), parameters.value(0, 2), modifiers,
              text ? std::optional<char32_t>{static_cast<char32_t>(*text)} : std::nullopt},
             pressed, out);
    if (pressed && parameters.fields.size() > 2) typed_text_after_first(parameters.fields[2], out);
    return;
  }
  if (final == '~' && number == kModifyOtherKeys && parameters.value(2)) {
    code_key({*parameters.value(2), std::nullopt, std::nullopt, modifiers, std::nullopt}, pressed,
             out);
    return;
  }
  std::optional<KeyEvent> key;
  if (final == '~') {
    key = numbered_key(number);
    if (!key && is_private_use(number)) key = kitty_functional_key(number, modifiers);
  } else {
    key = lettered_key(final);
  }
  if (!key) return;
  key->modifiers |= modifiers;
  key->pressed = pressed;
  emit(*key, out);
}

void KeyDecoder::typed_text_after_first(const std::vector<std::optional<std::uint32_t>>& text,
                                        DecodedInput& out) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] && *text[i] >= ' ') character(static_cast<char32_t>(*text[i]), out);
  }
}

void KeyDecoder::code_key(const TextKey& key, bool pressed, DecodedInput& out) {
  if (auto functional = kitty_functional_key(key.code, key.modifiers)) {
    functional->pressed = pressed;
    emit(*functional, out);
    return;
  }
  // Private-use codes are keys without a PC key, not characters; no key has a control code.
  if (is_private_use(key.code) || (key.code > 0 && key.code < ' ')) return;
  TextKeyEvent typed = text_key(key);
  if (typed.untypable && pressed) {
    ++out.dropped_characters;
    return;
  }
  typed.event.pressed = pressed;
  emit(typed.event, out);
}

void KeyDecoder::emit(KeyEvent event, DecodedInput& out) {
  if (alt_) event.modifiers |= kAlt;
  out.keys.push_back(substitutes_.apply(event));
}

void PipedInputDecoder::feed(std::string_view bytes, DecodedInput& out) {
  for (const char c : bytes) {
    utf8_.feed(static_cast<unsigned char>(c), [&](char32_t character) {
      const bool line_feed_of_cr = after_cr_ && character == U'\n';
      after_cr_ = character == U'\r';
      if (line_feed_of_cr) return;
      if (character == U'\n' || character == U'\r') {
        out.keys.push_back(key_of_character(13));
      } else if (const auto code = cp437_from_unicode(character)) {
        out.keys.push_back(key_of_character(*code));
      } else {
        ++out.dropped_characters;
      }
    });
  }
}

}  // namespace pelimora::terminal
