#pragma once
// The word game: a word drawn at random is shown letter by letter on the LEDs as character
// codes, and the player types it.

#include "run/program.hpp"

namespace pelimora {

void word_game(Program& program);

}  // namespace pelimora
