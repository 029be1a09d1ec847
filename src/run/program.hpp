#pragma once
// The state of one run, shared by start-up, the menu, the activities and the game. It sits
// between the console and them, so that the activities and the game need nothing from the menu.

#include <cstdint>
#include <source_location>

#include "console/console.hpp"
#include "run/word_table.hpp"

namespace pelimora {

// The generator's state at program start: 5 in bits 16 to 23.
inline constexpr std::uint32_t kInitialRandomState = 327680;

struct Program {
  Console& console;
  float port_address = 0;
  float menu_choice = 0;
  WordTable word_table{};
  std::uint32_t random_state = kInitialRandomState;

  // Every statement of the program begins here: the console serves the pause and printer-echo
  // keys, then the statement runs on the console returned.
  Console& step() {
    console.statement_step();
    return console;
  }

  // The LED byte of value, sent to the port the user chose at start-up.
  void write_leds(float value, std::source_location where = std::source_location::current()) {
    console.write_leds(value, port_address, where);
  }
};

}  // namespace pelimora
