#include "platform/terminal/key_decoder.hpp"

#include <array>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "platform/front_end/pc_keys.hpp"

namespace pelimora::terminal {

using front_end::control_key;
using front_end::ctrl_character;
using front_end::key_of_character;
using front_end::plain_key;

// --- key events as the PC keyboard gives them, built from what terminals report

namespace {

// The modifiers of a key sequence's modifier parameter, which xterm and the kitty protocol both
// encode as 1 + bits (Shift 1, Alt 2, Ctrl 4); other bits (Super, locks) are left out.
std::uint8_t modifiers_of_parameter(std::uint32_t parameter) {
  const std::uint32_t bits = parameter > 0 ? parameter - 1 : 0;
  std::uint8_t modifiers = 0;
  if ((bits & 1) != 0) modifiers |= kShift;
  if ((bits & 2) != 0) modifiers |= kAlt;
  if ((bits & 4) != 0) modifiers |= kCtrl;
  return modifiers;
}

}  // namespace

// --- the parameters of a control sequence: fields separated by ';', each made of sub-fields
// separated by ':' (CSI 97:65;2:1;65 u holds the fields 97:65, 2:1 and 65)

struct SequenceParameters {
  char marker = 0;  // a private marker before the numbers ('?', '>', '<', '=') or 0
  // fields[i][j]: sub-field j of field i; an empty one is absent.
  std::vector<std::vector<std::optional<std::uint32_t>>> fields;
  bool malformed = false;  // intermediate bytes, or a marker after the start

  std::optional<std::uint32_t> value(std::size_t field, std::size_t sub_field = 0) const;
  std::uint32_t value_or(std::size_t field, std::uint32_t absent) const {
    return value(field).value_or(absent);
  }
};

std::optional<std::uint32_t> SequenceParameters::value(std::size_t field,
                                                       std::size_t sub_field) const {
  if (field >= fields.size() || sub_field >= fields[field].size()) return std::nullopt;
  return fields[field][sub_field];
}

namespace {

constexpr std::uint32_t kSaturated = 99'999'999;

bool is_marker(char c) {
  return c == '?' || c == '>' || c == '<' || c == '=';
}

// Parses the bytes between the introducer and the final byte. Numbers saturate far above any
// meaningful value rather than overflowing.
SequenceParameters parse_parameters(std::string_view bytes) {
  SequenceParameters parameters;
  if (!bytes.empty() && is_marker(bytes.front())) {
    parameters.marker = bytes.front();
    bytes.remove_prefix(1);
  }
  parameters.fields.emplace_back(1);
  for (const char c : bytes) {
    auto& field = parameters.fields.back();
    if (c >= '0' && c <= '9') {
      const auto digit = static_cast<std::uint32_t>(c - '0');
      const std::uint32_t previous = field.back().value_or(0);
      field.back() = previous >= kSaturated / 10 ? kSaturated : previous * 10 + digit;
    } else if (c == ':') {
      field.emplace_back();
    } else if (c == ';') {
      parameters.fields.emplace_back(1);
    } else {
      parameters.malformed = true;
    }
  }
  return parameters;
}

}  // namespace

// --- the cursor and function keys in the sequences of xterm, VTE, tmux and the Linux console

namespace {

constexpr std::uint16_t kKeypadFive = 0x4C;

// F1..F5 from 0 to 4.
std::uint16_t function_key(int index) {
  return static_cast<std::uint16_t>(scan::kF1 + index);
}

struct NumberedKey {
  std::uint32_t number;
  std::uint16_t scan_code;
  std::uint8_t modifiers;
};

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

// CSI or SS3 with one of the final letters A B C D (arrows), H F (Home, End), E (keypad 5),
// P Q R S (F1..F4), Z (Shift+Tab); the key without the sequence's own modifiers.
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
      return plain_key(function_key(final - 'P'), 0);
    case 'Z':
      return control_key(scan::kTab, kShift);
    default:
      return std::nullopt;
  }
}

// CSI number ~: Home 1 or 7, Ins 2, Del 3, End 4 or 8, PgUp 5, PgDn 6, F1..F12 as 11..24, and
// the Linux console's Shift+F3..F10 from 25 to 34.
std::optional<KeyEvent> numbered_key(std::uint32_t number) {
  for (const auto& key : kNumberedKeys) {
    if (key.number == number) return plain_key(key.scan_code, key.modifiers);
  }
  return std::nullopt;
}

// The Linux console's F1..F5: CSI [ A to CSI [ E.
std::optional<KeyEvent> linux_function_key(char final) {
  if (final < 'A' || final > 'E') return std::nullopt;
  return plain_key(function_key(final - 'A'), 0);
}

}  // namespace

// --- the keys of the kitty keyboard protocol: the private-use codes of functional keys
// (keypad, lock keys, Print Screen, Pause, modifier keys alone) and keys that type text

// A key that types text: CSI code:shifted:base ; modifiers ; text u, or xterm's
// CSI 27 ; modifiers ; code ~ (which reports the code alone).
struct TextKey {
  std::uint32_t code = 0;  // the key's unshifted character (0: text without a key)
  std::optional<std::uint32_t> shifted;
  std::optional<std::uint32_t> base;  // the character of that key on a US layout
  std::uint8_t modifiers = 0;
  std::optional<char32_t> text;  // what the key types, when reported
};

struct TextKeyEvent {
  KeyEvent event;
  bool untypable = false;  // it types a character without a code page 437 code (event has none)
};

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

char32_t lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

char32_t typed_without_text(const TextKey& key) {
  if (!with(key.modifiers, kShift)) return static_cast<char32_t>(key.code);
  if (key.shifted) return static_cast<char32_t>(*key.shifted);
  const auto code = static_cast<char32_t>(key.code);
  return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

// The key of a functional key code (or of Enter 13, Tab 9, Backspace 127, Escape 27) under the
// modifiers; nothing for codes without a PC key (media keys, F13 and above, Hyper, Meta).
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
    const bool types = !with(modifiers, kCtrl) && !with(modifiers, kAlt);
    return KeyEvent{true, key.scan_code, types ? key.character : std::uint8_t{0}, modifiers};
  }
  return std::nullopt;
}

// The key with the scan code of its place on a US layout and the character it types (Ctrl+A
// types 1).
TextKeyEvent text_key(const TextKey& key) {
  const char32_t place = lower(static_cast<char32_t>(key.base.value_or(key.code)));
  const std::uint16_t scan_code =
      place < 128 ? scan::for_character(static_cast<std::uint8_t>(place)) : 0;
  KeyEvent event{true, scan_code, 0, key.modifiers};
  // With Ctrl the PC goes by the key, not by the character the layout gives it.
  if (with(key.modifiers, kCtrl)) {
    event.character = ctrl_character(place).value_or(0);
    return {event};
  }
  const char32_t typed = key.text.value_or(typed_without_text(key));
  const auto code = cp437_from_unicode(typed);
  if (code && *code != 0) {
    event.character = *code;
    return {event};
  }
  return {event, !with(key.modifiers, kAlt)};
}

}  // namespace

// --- the decoders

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
