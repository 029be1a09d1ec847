/*
 * Takes in events, blocks while a pause lasts, and looks at the printer echo toggle only after
 * that.
 */
#include "console/console.hpp"

namespace pelimora {

void Console::statement_step() {
  receive_events();
  if (keyboard_.take_pause_request()) {
    keyboard_.begin_pause();
    while (keyboard_.paused()) {
      wait_platform(std::nullopt);
      receive_events();
    }
  }
  if (keyboard_.take_echo_toggle()) screen_.set_printer_echo(!screen_.printer_echo());
}

}  // namespace pelimora
