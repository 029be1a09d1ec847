// The messages in the language that the environment chooses, as every GNU program does, and the
// console's own texts in French whatever it is: --help, a bad command line, a set-up failure and
// the notice drawn with the board, under a French and an English choice, in a real terminal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

// What a program says in one language.
struct Texts {
  const char* help;
  const char* flasher_help;
  const char* bad_command_line;
  const char* setup_failure;
  const char* board_notice;
};

const Texts kFrench{
    "Usage : pelimora [OPTION]...\nProgramme d'enseignement pour le module PELIMORA",
    "usage : pelimora-flash-leds [--baud 115200|57600] [--hex FICHIER]",
    "pelimora: vue « x » invalide pour --view (console, both ou board)\n"
    "Essayez « pelimora --help » pour en savoir plus.\n",
    "pelimora: impossible d'ouvrir le journal des LED /nonexistent/leds.txt : ",
    "Sortie des LED : la carte à l'écran"};

const Texts kEnglish{
    "Usage: pelimora [OPTION]...\nTeaching program for the PELIMORA module",
    "usage: pelimora-flash-leds [--baud 115200|57600] [--hex FILE]",
    "pelimora: invalid view 'x' for --view (console, both or board)\n"
    "Try 'pelimora --help' for more information.\n",
    "pelimora: cannot open the LED log /nonexistent/leds.txt: ", "LED output: the on-screen board"};

struct Language {
  const char* name;
  // For sh, before the program: the variables that choose, the others unset.
  const char* environment;
  const Texts& texts;
};

// LANGUAGE=fr with the C.UTF-8 locale, which every Debian 12 has; and the C locale, where GNU
// programs ignore LANGUAGE.
const Language kLanguages[] = {
    {"French", "env -u LC_MESSAGES -u LANG LANGUAGE=fr LC_ALL=C.UTF-8", kFrench},
    {"English", "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C", kEnglish},
    {"English under the C locale though LANGUAGE asks for French",
     "env -u LC_MESSAGES -u LANG LANGUAGE=fr LC_ALL=C", kEnglish},
};

std::string run(const Language& language, const std::string& command) {
  return output_of(std::string(language.environment) + " " + command + " 2>&1 </dev/null");
}

TEST(Language, HelpAndErrorsFollowTheEnvironment) {
  const std::string program = PELIMORA_BINARY;
  const std::string flasher = program.substr(0, program.rfind('/') + 1) + "pelimora-flash-leds";
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    EXPECT_TRUE(run(language, program + " --help").starts_with(language.texts.help));
    EXPECT_EQ(run(language, program + " --view=x"), language.texts.bad_command_line);
    // The thing, the cause (the C library's words), what to do.
    const std::string failure =
        run(language, program + " --leds board --led-log /nonexistent/leds.txt");
    EXPECT_TRUE(failure.starts_with(language.texts.setup_failure)) << failure;
    if (::access(flasher.c_str(), X_OK) == 0) {
      EXPECT_TRUE(run(language, flasher + " --help").starts_with(language.texts.flasher_help));
    }
  }
}

// The console's rows, 1 to 25, of the start-up screen, the LED board's notice under them.
TEST(Language, TheNoticeDrawnWithTheBoardFollowsItTheConsoleStaysTheSame) {
  std::string console;
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    TmuxTerminal terminal("--leds board", 80, 27, language.environment);
    ASSERT_TRUE(terminal.wait_for_text("pour IBM & Goupil"));
    ASSERT_TRUE(terminal.wait_for_text(language.texts.board_notice));
    const std::string screen = terminal.text();
    std::string rows;
    std::size_t at = 0;
    for (int row = 0; row < 25 && at != std::string::npos; ++row) {
      const std::size_t end = screen.find('\n', at);
      rows += screen.substr(at, end == std::string::npos ? end : end - at + 1);
      at = end == std::string::npos ? end : end + 1;
    }
    if (console.empty()) console = rows;
    EXPECT_EQ(rows, console) << "the console's texts are the program's, in every language";
  }
}

}  // namespace
}  // namespace pelimora::e2e
