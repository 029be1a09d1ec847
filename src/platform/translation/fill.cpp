/*
 * Expands a message pattern in one pass from left to right; inserted values are not scanned again,
 * so a percent sign inside a value stays as it is.
 */
#include <cstddef>
#include <vector>

#include "platform/translation/translate.hpp"

namespace pelimora::translation {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  const std::vector<std::string_view> given(values);
  std::string text;
  std::size_t next = 0;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%' || at + 1 == pattern.size()) {
      text += pattern[at];
      continue;
    }
    if (pattern[at + 1] == '%') {
      text += '%';
      ++at;
      continue;
    }
    // %s, or %N$s: the Nth value, counted from 1.
    std::size_t end = at + 1;
    std::size_t index = next;
    std::size_t number = 0;
    while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9')
      number = number * 10 + static_cast<std::size_t>(pattern[end++] - '0');
    if (end > at + 1) {
      if (end >= pattern.size() || pattern[end] != '$' || number == 0) {
        // Only the percent sign is copied and at stays on it, so the rest follows as ordinary
        // text: "%5d" comes out unchanged.
        text += '%';
        continue;
      }
      index = number - 1;
      ++end;
    }
    if (end >= pattern.size() || pattern[end] != 's') {
      text += '%';
      continue;
    }
    if (index < given.size()) text += given[index];
    // A plain %s goes on after the last value used: with a, b and c, "%2$s %s" gives "b c".
    next = index + 1;
    at = end;
  }
  return text;
}

}  // namespace pelimora::translation
