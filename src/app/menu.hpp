#pragma once
// The main menu and the dispatch to the activities.

#include "run/program.hpp"

namespace pelimora {

// Draws the menu and reads the choice into menu_choice.
void show_menu(Program& program);

// Runs the chosen activities one after the other; the run ends inside it.
[[noreturn]] void menu_loop(Program& program);

}  // namespace pelimora
