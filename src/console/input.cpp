/*
 * Reads a number or a string from the keyboard by repeating prompt, line and parse until the parse
 * accepts. input_item owns the loop and the messages, while the two Console methods pass it a
 * callback that parses the line and writes the caller's target only on acceptance. A refused line
 * therefore leaves the target as it was.
 */
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/line_syntax.hpp"

namespace pelimora {
namespace {

// Prompts and reads lines until one holds an item that the parse accepts (and stores).
void input_item(Console& console, std::string_view prompt,
                const std::function<LineVerdict(std::string_view)>& parse) {
  Screen& screen = console.screen();
  for (;;) {
    screen.output(prompt);
    // The question mark is shown even when the prompt is empty.
    screen.output("? ");
    const std::string line = console.read_line();
    screen.new_line();
    const LineVerdict verdict = parse(line);
    if (verdict == LineVerdict::Accepted) return;
    screen.new_line();
    if (verdict == LineVerdict::Overflow) {
      screen.output("Dépassement de capacité"_cp437);
      screen.new_line();
    }
    screen.output("Recommencer depuis le début"_cp437);
    screen.new_line();
  }
}

}  // namespace

void Console::input_number(std::string_view prompt, float& target) {
  input_item(*this, prompt, [&target](std::string_view line) {
    const NumberReading reading = parse_number_line(line);
    if (reading.verdict == LineVerdict::Accepted) target = reading.value;
    return reading.verdict;
  });
}

void Console::input_string(std::string_view prompt, std::string& target) {
  input_item(*this, prompt, [&target](std::string_view line) {
    // This parse gives an optional, not a verdict, so a refused string leads to the restart
    // message without the overflow one.
    auto item = parse_string_line(line);
    if (!item) return LineVerdict::Rejected;
    target = std::move(*item);
    return LineVerdict::Accepted;
  });
}

}  // namespace pelimora
