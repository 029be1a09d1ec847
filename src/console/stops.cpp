#include "console/stops.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/cp437.hpp"

namespace pelimora {
namespace {

// The closing wait starts with a short pause so that a key still held from the program's last
// input does not answer it.
constexpr std::int64_t kExitPromptPauseNs = 250'000'000;

std::string_view error_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::IllegalFunctionCall:
      return "Appel de fonction interdit"_cp437;
    case ErrorCode::Overflow:
      return "Dépassement de capacité"_cp437;
  }
  return {};
}

// The file's own name, so that the location does not depend on where the tree was built.
std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a, folded to 16 bits.
std::uint16_t hash16(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

void append_hex4(std::string& out, std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xFu];
}

// Where a run-time error arose, in the "XXXX:YYYY" form of the error report: four uppercase
// hexadecimal digits naming the source file, ":", and four giving the line.
std::string error_location(const std::source_location& where) {
  std::string text;
  append_hex4(text, hash16(base_name(where.file_name())));
  text += ':';
  append_hex4(text, where.line() & 0xFFFFu);
  return text;
}

}  // namespace

void Console::end_program() {
  throw ProgramEnd{};
}

void Console::stop_with_error(const RunTimeError& error) {
  screen_.new_line();
  screen_.output(error_text(error.code));
  screen_.output(" dans "_cp437);
  screen_.output("ligne "_cp437);
  screen_.output("Pas de numéro de ligne dans "_cp437);
  screen_.output("module "_cp437);
  screen_.output("PELIMORA"_cp437);
  screen_.output(" à l'adresse "_cp437);
  screen_.output(error_location(error.where));
  screen_.new_line();
  exit_prompt();
  common_ending();
}

void Console::stop_on_break() {
  keyboard_.discard_all();
  screen_.output("*Rupture*"_cp437);
  exit_prompt();
  common_ending();
}

void Console::exit_prompt() {
  if (platform_.console_redirected()) return;
  screen_.new_line();
  screen_.output("Appuyez sur une touche pour retourner au système"_cp437);
  try {
    wait_ignoring_keys(kExitPromptPauseNs);
    keyboard_.discard_all();
    wait_for_entry();
  } catch (const ProgramEnd&) {
    // No key can come any more: the program ends without one.
  }
  screen_.new_line();
}

void Console::common_ending() {
  if (screen_.legend_shown()) screen_.set_legend_shown(false);
  if (screen_.printer_echo()) screen_.set_printer_echo(false);
  screen_.set_cursor_shape(CursorShape::Hidden);
  screen_.present();
}

}  // namespace pelimora
