#pragma once
// The printer echo's bytes as the UTF-8 text of a print job.

#include <cstdint>
#include <string>

namespace pelimora::front_end {

// Appends one code page 437 code: the control codes that the screen acts on (bell, tab, line
// feed, vertical tab, form feed, carriage return, cursor moves 28 to 31) stay control codes;
// every other code becomes the UTF-8 of the glyph the screen draws for it.
void append_printer_text(std::uint8_t code, std::string& out);

}  // namespace pelimora::front_end
