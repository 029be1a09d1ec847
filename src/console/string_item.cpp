#include "console/string_item.hpp"

#include <algorithm>

#include "console/number_parse.hpp"

namespace pelimora {
namespace {

std::size_t skip_blanks(std::string_view line, std::size_t position) {
  while (position < line.size() && is_line_blank(line[position])) ++position;
  return position;
}

}  // namespace

std::optional<std::string> parse_string_line(std::string_view line) {
  std::size_t position = skip_blanks(line, 0);
  std::string item;
  if (position < line.size() && line[position] == '"') {
    // Everything up to the closing quote, or to the end when there is none.
    const std::size_t close = line.find('"', position + 1);
    item = line.substr(position + 1, close - (position + 1));
    position = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    // Everything up to a comma, trailing spaces removed; quotes inside are ordinary characters.
    const std::size_t comma = std::min(line.find(',', position), line.size());
    item = line.substr(position, comma - position);
    item.erase(item.find_last_not_of(' ') + 1);
    position = comma;
  }
  if (skip_blanks(line, position) != line.size()) return std::nullopt;
  return item;
}

}  // namespace pelimora
