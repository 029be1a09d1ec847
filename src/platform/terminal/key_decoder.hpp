#pragma once
// Terminal input bytes turned into the key events of a PC keyboard: UTF-8 characters as code
// page 437 codes, the escape sequences of common terminals and of the kitty keyboard protocol as
// PC scan codes, and the answers to the start-up capability query.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "platform/terminal/utf8.hpp"

namespace pelimora::terminal {

// A lone ESC is the Escape key when no byte follows within this time.
inline constexpr int kEscapeTimeoutMs = 50;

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
  // No byte came within kEscapeTimeoutMs: what is pending is taken as typed.
  void timeout(DecodedInput& out);

 private:
  enum class State { Ground, Escape, Csi, Ss3, CsiLinuxFunction, String, StringEscape };

  void ground_byte(unsigned char byte, DecodedInput& out);
  void escape_byte(unsigned char byte, DecodedInput& out);
  void csi_byte(unsigned char byte, DecodedInput& out);
  void string_byte(unsigned char byte);
  void character(char32_t c, std::uint8_t modifiers, DecodedInput& out);

  State state_ = State::Ground;
  bool alt_prefix_ = false;  // an ESC came before this sequence or character
  std::string sequence_;     // parameter and intermediate bytes of the CSI sequence read so far
  bool sequence_overflow_ = false;
  Utf8Decoder utf8_;
};

// Redirected standard input: each (UTF-8) character is the press of its key; LF, CR LF and a
// lone CR are Enter.
class PipedInputDecoder {
 public:
  void feed(std::string_view bytes, DecodedInput& out);

 private:
  bool after_cr_ = false;
  Utf8Decoder utf8_;
};

}  // namespace pelimora::terminal
