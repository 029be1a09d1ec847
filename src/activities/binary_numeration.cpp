#include "activities/activities.hpp"

namespace pelimora {
namespace {

constexpr float kEndValue = 300;

}  // namespace

// Each typed number goes to the LEDs as the low byte of its rounded value. The end value is
// itself shown and waited on before the activity ends.
void binary_numeration(Program& program) {
  float typed_value = 0;
  program.step().clear_screen();
  do {
    program.step().clear_screen();
    program.step().locate(1, 1);
    program.step().print_string("Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ",
                                PrintEnd::Stay);
    program.step().input_number("", typed_value);
    program.step();
    program.write_leds(typed_value);
    program.step().locate(23, 1);
    program.console.print_string("une touche pour continuer ...", PrintEnd::NewLine);
    program.step().sleep_seconds(0);
    program.step();
    program.write_leds(0);
    program.step();
  } while (typed_value != kEndValue);
}

}  // namespace pelimora
