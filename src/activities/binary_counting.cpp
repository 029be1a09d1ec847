#include "activities/activities.hpp"
#include "console/cp437.hpp"

namespace pelimora {

// Counts 1, 2, 3 ... up to the typed limit, one step a second, at the middle of the screen and
// on the LEDs.
void binary_counting(Program& program) {
  float count_limit = 0;
  program.step().clear_screen();
  program.step().input_number("Comptage en binaire de 1 à N :         N = "_cp437, count_limit);
  // The end value is a copy taken once, when the count starts.
  const float count_end = count_limit;
  program.step();
  float count_value = 1;
  while (count_value <= count_end) {
    program.step().locate(12, 40);
    program.console.print_number(count_value, PrintEnd::NewLine);
    program.step();
    program.write_leds(count_value);
    program.step().sleep_seconds(1);
    program.step();
    count_value = count_value + 1;
  }
  program.step().locate(23, 1);
  program.console.print_string("Une touche pour terminer ...", PrintEnd::NewLine);
  program.step().sleep_seconds(0);
  program.step();
  program.write_leds(0);
}

}  // namespace pelimora
