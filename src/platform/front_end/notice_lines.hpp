#pragma once
// The notices shown with the LED board (LED output in use, device failed, printer), broken into
// the lines of the room beside it, the same way by every front end.

#include <string>
#include <string_view>
#include <vector>

namespace pelimora::front_end {

// Appends a UTF-8 notice as lines of at most width characters, broken at the last blank that
// fits, or inside a word too long for a line.
void wrap_notice(std::string_view notice, int width, std::vector<std::string>& lines);

// Ends a line of at most width characters with "…", dropping characters to make room for it, to
// say that the text goes on where there is no room to show it.
void mark_cut(std::string& line, int width);

}  // namespace pelimora::front_end
