/*
 * Draws the menu screen, reads a number into program.menu_choice and runs the activity it selects,
 * again and again. show_menu only fills menu_choice; menu_loop then looks that float up in a table
 * of functions, so the two share nothing but the Program object. Control leaves the loop only
 * through a call that does not return, such as end_program for choice 7.
 */
#include "app/menu.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "activities/activities.hpp"
#include "console/cp437.hpp"
#include "game/word_game.hpp"

namespace pelimora {
namespace {

struct MenuEntry {
  int color;
  int row;
  std::string_view text;
};

// The seven entries, each in its colour, from row 7 down.
constexpr std::array<MenuEntry, 7> kEntries = {{
    {14, 7, "- 1 - TEST DE FONCTIONNEMENT"},
    {10, 9, "- 2 - NUMERATION BINAIRE"},
    {10, 11, "- 3 - COMPTAGE EN BINAIRE"},
    {12, 13, "- 4 - CHENILLARD"},
    {10, 15, "- 5 - CODAGE A.S.C.I.I."},
    {12, 17, "- 6 - JEU"},
    {14, 19, "- 7 - FIN"},
}};
constexpr int kEntryColumn = 10;

using Activity = void (*)(Program&);
// The position is the choice minus one, so choice 4 runs kActivities[3], chaser. The order must
// follow the numbers written in kEntries.
constexpr std::array<Activity, 6> kActivities = {
    functional_test, binary_numeration, binary_counting, chaser, ascii_coding, word_game,
};
constexpr float kEndChoice = 7;

// The activity of an exact choice 1 to 6, or none.
Activity chosen_activity(float choice) {
  for (std::size_t index = 0; index < kActivities.size(); ++index) {
    // The choice is compared unrounded, so 2.5 equals no index and ends in nullptr.
    if (choice == static_cast<float>(index + 1)) return kActivities[index];
  }
  return nullptr;
}

}  // namespace

void show_menu(Program& program) {
  program.step().set_color(14);
  program.step().clear_screen();
  program.step().locate(1, 76);
  program.console.print_number(program.port_address, PrintEnd::NewLine);
  program.step().locate(2, 30);
  program.console.print_string("M  E  N  U ", PrintEnd::NewLine);
  program.step().locate(4, 19);
  program.console.print_string("Module PELIMORA - port parallèle"_cp437, PrintEnd::NewLine);
  // Entry 1 keeps the yellow of the head of the screen.
  for (std::size_t index = 0; index < kEntries.size(); ++index) {
    const MenuEntry& entry = kEntries[index];
    if (index > 0) program.step().set_color(entry.color);
    program.step().locate(entry.row, kEntryColumn);
    program.console.print_string(entry.text, PrintEnd::NewLine);
  }
  program.step().set_color(15);
  program.step().locate(21, 35);
  program.console.print_string("Choix : ", PrintEnd::NewLine);
  // The eight characters of the label start at column 35, so the answer begins at 35 + 8 = 43.
  program.step().locate(21, 43);
  program.console.input_number("", program.menu_choice);
}

void menu_loop(Program& program) {
  for (;;) {
    program.step();
    show_menu(program);
    program.step().clear_screen();
    program.step();
    // A choice such as 0, 9 or 2.5 takes neither branch, and the menu is simply drawn again.
    if (const Activity activity = chosen_activity(program.menu_choice)) {
      activity(program);
    } else if (program.menu_choice == kEndChoice) {
      program.console.end_program();
    }
  }
}

}  // namespace pelimora
