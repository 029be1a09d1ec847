#include "activities/activities.hpp"

namespace pelimora {

// All eight LEDs for one second; a key pressed meanwhile cuts it short and stays pending.
void functional_test(Program& program) {
  program.step();
  program.write_leds(255);
  program.step().sleep_seconds(1);
  program.step();
  program.write_leds(0);
}

}  // namespace pelimora
