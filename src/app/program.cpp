/*
 * Builds the console and the program state, then runs start-up and the menu as the body of
 * console.run.
 */
#include "app/program.hpp"

#include "app/menu.hpp"
#include "app/startup.hpp"

namespace pelimora {

int run_program(Platform& platform) {
  Console console(platform);
  Program program{console};
  return console.run([&] {
    load_word_table(program);
    ask_port_address(program);
    program.step().clear_screen();
    menu_loop(program);
  });
}

}  // namespace pelimora
