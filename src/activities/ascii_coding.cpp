#include <string>

#include "activities/activities.hpp"
#include "console/cp437.hpp"

namespace pelimora {

// Each key pressed is shown with its code on the screen and on the LEDs, until T or t and one
// more key. The key that ends each wait is the next pass's key.
void ascii_coding(Program& program) {
  std::string typed_key;
  program.step().clear_screen();
  do {
    program.step().set_color(11);
    program.step().print_string("Entrez un caractère S.V.P. sans valider (T pour terminer) :"_cp437,
                                PrintEnd::Stay);
    typed_key = program.step().read_char();
    program.step();
    const auto key_code = static_cast<float>(static_cast<unsigned char>(typed_key.front()));
    program.step().set_color(14);
    // The prompt ends at column 60, where no whole print zone fits: this starts a new line.
    program.step().print_string("", PrintEnd::NextZone);
    program.console.print_string(typed_key, PrintEnd::NewLine);
    program.step().print_string("son code ASCII est ", PrintEnd::Stay);
    program.console.print_number(key_code, PrintEnd::NewLine);
    program.step();
    program.write_leds(key_code);
    program.step().sleep_seconds(0);
    program.step();
  } while (typed_key != "T" && typed_key != "t");
  program.step();
  program.write_leds(0);
}

}  // namespace pelimora
