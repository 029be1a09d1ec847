#pragma once
// The words of the game: 31 fixed-width slots of four characters; slot 0 stays unused.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelimora {

inline constexpr std::size_t kWordSlots = 31;
inline constexpr std::size_t kWordWidth = 4;

class WordTable {
 public:
  // Copies at most the first four characters and fills the rest of the slot with blanks.
  void store(std::size_t slot, std::string_view text);
  std::string slot(std::size_t slot) const;

 private:
  std::array<std::array<char, kWordWidth>, kWordSlots> slots_{};
};

}  // namespace pelimora
