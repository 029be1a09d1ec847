#include "console/stops.hpp"

#include <string_view>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/error_location.hpp"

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
