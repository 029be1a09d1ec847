/*
 * Keeps words at a fixed width, so they come back with their padding.
 */
#include "run/word_table.hpp"

#include <algorithm>

namespace pelimora {

void WordTable::store(std::size_t slot, std::string_view text) {
  auto& field = slots_.at(slot);
  // Blanks go first, so "GO" stored over "LAMP" leaves no "MP".
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), kWordWidth), field.begin());
}

std::string WordTable::slot(std::size_t slot) const {
  // A slot never stored gives four NUL characters, not blanks.
  const auto& field = slots_.at(slot);
  return {field.begin(), field.end()};
}

}  // namespace pelimora
