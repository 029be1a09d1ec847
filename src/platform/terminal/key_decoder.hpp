#pragma once
// Terminal input bytes turned into the key events of a PC keyboard: UTF-8 characters as code
// page 437 codes, the escape sequences of common terminals and of the kitty keyboard protocol as
// PC scan codes, and the answers to the start-up capability query.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "platform/front_end/key_substitutes.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::terminal {

struct SequenceParameters;
struct TextKey;

struct DecodedInput {
  std::vector<pelimora::KeyEvent> keys;
  int dropped_characters = 0;       // characters without a code page 437 code: one bell each
  std::optional<int> kitty_flags;   // the terminal answered CSI ? u
  bool primary_attributes = false;  // the terminal answered CSI c (DA1): the query is over
};

// Terminal bytes -> key events. Any byte sequence is accepted; memory stays bounded.
class KeyDecoder {
 public:
  void feed(std::string_view bytes, DecodedInput& out);
  // A lone ESC or a partial sequence is pending.
  bool awaiting_more() const;
  // No byte came in time (EscapeTiming): what is pending is taken as typed.
  void timeout(DecodedInput& out);

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction };

  void ground_byte(unsigned char byte, DecodedInput& out);
  void escape_byte(unsigned char byte, DecodedInput& out);
  void sequence_byte(unsigned char byte, DecodedInput& out);
  void character(char32_t c, DecodedInput& out);
  void finish_sequence(char final, DecodedInput& out);
  void sequence_key(char final, const SequenceParameters& parameters, DecodedInput& out);
  // A key reported by its code: a functional key or one that types text.
  void code_key(const TextKey& key, bool pressed, DecodedInput& out);
  // A key whose text is several characters (a composition): those after the first are typed
  // after it.
  void typed_text_after_first(const std::vector<std::optional<std::uint32_t>>& text,
                              DecodedInput& out);
  void escape_key(DecodedInput& out);
  // Hands over a key event, with Alt when an ESC came before it.
  void emit(KeyEvent event, DecodedInput& out);
  void restart();

  State state_ = State::Ground;
  bool alt_ = false;      // an ESC came before this character or sequence
  std::string sequence_;  // the parameter and intermediate bytes of the sequence so far
  bool sequence_too_long_ = false;
  front_end::Utf8Decoder utf8_;
  front_end::KeySubstitutes substitutes_;
};

// Redirected standard input: each (UTF-8) character is the press of its key; LF, CR LF and a
// lone CR are Enter.
class PipedInputDecoder {
 public:
  void feed(std::string_view bytes, DecodedInput& out);

 private:
  bool after_cr_ = false;
  front_end::Utf8Decoder utf8_;
};

}  // namespace pelimora::terminal
