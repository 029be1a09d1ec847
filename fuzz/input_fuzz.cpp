// Arbitrary keys fed to the input dialogues. Whatever is typed, each run must end soundly: lines
// accepted or asked again, a break stop, or the program waiting for keys that never come; never
// a run-time error, a crash or a hang.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/line_editor.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace {

using pelimora::Console;
using pelimora::KeyEvent;
using pelimora::scripted::ScriptedPlatform;

void require(bool condition) {
  if (!condition) std::abort();
}

void require_cursor_on_screen(Console& console) {
  const auto& state = console.screen().state();
  require(state.cursor_row >= 1 && state.cursor_row <= pelimora::kScreenRows);
  require(state.cursor_column >= 1 && state.cursor_column <= pelimora::kScreenColumns + 1);
}

// Two bytes a key: the first picks the kind of key and its modifiers, the second its code.
std::vector<KeyEvent> key_from(std::uint8_t kind, std::uint8_t code) {
  const auto modifiers = static_cast<std::uint8_t>((kind >> 2) & 7);
  switch (kind & 3) {
    case 0:
      return pelimora::scripted::character_key(code);
    case 1:
      return pelimora::scripted::plain_key(code, modifiers);
    case 2:
      return pelimora::scripted::plain_key(static_cast<std::uint16_t>(0xE000 | code), modifiers);
    default:
      return pelimora::scripted::character_key(code, modifiers);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A header: which dialogues, where the prompt starts and how long it is.
  if (size < 4) return 0;
  const std::uint8_t dialogues = data[0];
  const int row = 1 + data[1] % pelimora::kScreenRows;
  const int column = 1 + data[2] % pelimora::kScreenColumns;
  const std::string prompt(data[3] % 100, 'P');

  ScriptedPlatform platform;
  for (std::size_t i = 4; i + 1 < size; i += 2)
    platform.when_waiting(key_from(data[i], data[i + 1]));

  Console console(platform);
  int turn = 0;
  console.run([&] {
    console.locate(row, column);
    try {
      for (;; ++turn) {
        if ((dialogues >> (turn % 8) & 1) != 0) {
          float value = 0.0f;
          console.input_number(prompt, value);
          require(std::isfinite(value));
        } else {
          std::string text;
          console.input_string(prompt, text);
          require(text.size() <= pelimora::kLongestLine);
        }
        require_cursor_on_screen(console);
      }
    } catch (const pelimora::RunTimeError&) {
      // Typed input never raises a run-time error: a bad line is asked again.
      std::abort();
    }
  });
  require_cursor_on_screen(console);
  return 0;
}
