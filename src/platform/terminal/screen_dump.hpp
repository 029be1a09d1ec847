#pragma once
// The last picture, printed onto the main screen once the alternate screen is left, so that what
// the program showed last (an error report, "*Rupture*") stays readable in the shell.

#include <string>

#include "console/platform.hpp"

namespace pelimora::terminal {

// Rows 1..25 with their colours (SGR), trailing empty rows left out, colours reset at the end of
// every row, each row ending with "\r\n".
std::string screen_dump(const pelimora::CellGrid& cells);

}  // namespace pelimora::terminal
