#pragma once
// The string syntax of typed input lines: a quoted text, or a text up to a comma.

#include <optional>
#include <string>
#include <string_view>

namespace pelimora {

// The whole line as one string item, or nothing when the line holds more than one item (a comma
// outside quotes, or text after the closing quote).
std::optional<std::string> parse_string_line(std::string_view line);

}  // namespace pelimora
