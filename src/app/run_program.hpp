#pragma once
// The program's entry point: start-up, then the menu, on one console.

#include "console/platform.hpp"

namespace pelimora {

// Runs the whole program on a platform, to its end (a stop or the menu's way out).
void run_program(Platform& platform);

}  // namespace pelimora
