#pragma once
// The five LED activities of the menu. Each starts on the screen the menu cleared and switches
// all LEDs off before it returns.

#include "run/program.hpp"

namespace pelimora {

void functional_test(Program& program);
void binary_numeration(Program& program);
void binary_counting(Program& program);
void chaser(Program& program);
void ascii_coding(Program& program);

}  // namespace pelimora
