/*
 * Prepares what the menu and activities rely on: a word table copied from a fixed list, and a port
 * address asked for until it is one of two accepted values. Both functions leave their results in
 * the Program object.
 */
#include "app/startup.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "console/cp437.hpp"

namespace pelimora {
namespace {

// The list is one shorter than the table because slot 0 is not filled here: kWordList[0] goes to
// slot 1. A change in the number of words must go with a change of kWordSlots.
constexpr std::array<std::string_view, kWordSlots - 1> kWordList = {
    "INCA", "RHUM", "RIEN", "CHEF", "BOIS", "DENT", "IDEE", "INCA", "MODE", "STAR",
    "RAID", "MIEL", "LUNE", "TETE", "RAIL", "EMIR", "TSAR", "ONDE", "MAGE", "STOP",
    "BETE", "BASE", "PIED", "TOIT", "ECHO", "PLAN", "MINE", "IMAM", "RIVE", "SCIE",
};

// The two data-register addresses of a PC parallel port.
constexpr float kCommonPortAddress = 888;
constexpr float kIbmGoupilPortAddress = 956;

}  // namespace

void load_word_table(Program& program) {
  for (std::size_t slot = 1; slot < kWordSlots; ++slot) {
    program.step();
    program.word_table.store(slot, kWordList[slot - 1]);
  }
}

void ask_port_address(Program& program) {
  // The question is put at least once. Both accepted addresses are exact as floats, so plain
  // comparison works; 889 or 888.5 clears the screen and asks again.
  do {
    program.step().clear_screen();
    // Printed in whatever colour is current: grey at first, yellow on a later pass.
    program.step().print_string(
        "Donnez l'adresse du port parallèle de l'ordinateur (en décimal) "_cp437,
        PrintEnd::NewLine);
    program.step().set_color(14);
    program.step().print_string("888", PrintEnd::Stay);
    program.step().set_color(11);
    program.step().print_string(" sur la plupart des ordinateurs, ", PrintEnd::Stay);
    program.step().set_color(14);
    program.step().print_string("956", PrintEnd::Stay);
    program.step().set_color(11);
    program.step().print_string(" pour IBM & Goupil", PrintEnd::NewLine);
    program.step().set_color(14);
    program.step().input_number("", program.port_address);
    program.step();
  } while (program.port_address != kCommonPortAddress &&
           program.port_address != kIbmGoupilPortAddress);
}

}  // namespace pelimora
