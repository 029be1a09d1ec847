/*
 * Runs start-up and then the menu inside console.run, so that the exceptions that stop a program
 * are caught there.
 */
#include "app/run_program.hpp"

#include "app/menu.hpp"
#include "app/startup.hpp"
#include "run/program.hpp"

namespace pelimora {

void run_program(Platform& platform) {
  Console console(platform);
  Program program{console};
  console.run([&] {
    load_word_table(program);
    ask_port_address(program);
    program.step().clear_screen();
    menu_loop(program);
  });
}

}  // namespace pelimora
