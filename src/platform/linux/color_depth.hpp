#pragma once
// The colours that the terminal can show, as its environment tells.

#include "platform/terminal/terminal_writer.hpp"

namespace pelimora::linux_platform {

// From the values of TERM and COLORTERM (null when unset).
terminal::ColorDepth color_depth_of(const char* term, const char* colorterm);

}  // namespace pelimora::linux_platform
