#pragma once
// Start-up: the word table and the port-address dialogue.

#include "run/program.hpp"

namespace pelimora {

// Fills slots 1 to 30 of the word table with the game's words.
void load_word_table(Program& program);

// Asks for the port address until the user types 888 or 956.
void ask_port_address(Program& program);

}  // namespace pelimora
