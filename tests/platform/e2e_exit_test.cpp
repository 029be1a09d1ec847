// Every way out gives the terminal back as it was, leaves the last screen on the main screen and
// the shell's output below it.

#include <gtest/gtest.h>
#include <signal.h>

#include "e2e_screen.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

void expect_restored(TmuxTerminal& terminal) {
  EXPECT_EQ(terminal.pane("#{alternate_on}"), "0") << "back on the main screen";
  EXPECT_EQ(terminal.pane("#{cursor_flag}"), "1") << "cursor visible";
  EXPECT_NE(terminal.text().find("modes-restored"), std::string::npos) << terminal.text();
}

TEST(EndToEnd, MenuEntrySevenEndsAtOnceWithTheTerminalRestored) {
  TmuxTerminal terminal("", 100, 30);
  ASSERT_TRUE(reach_menu(terminal));
  ASSERT_TRUE(terminal.enter("7", "[exit 0]"));
  expect_restored(terminal);
  // The menu loop cleared the screen before the ending: nothing is left above the shell's lines.
  const auto rows = rows_of(terminal.text());
  EXPECT_EQ(rows[0], "modes-restored");
  EXPECT_EQ(rows[1], "[exit 0]");
}

TEST(EndToEnd, SigtermRestoresTheTerminalAndLeavesTheLastScreen) {
  TmuxTerminal terminal("", 100, 30);
  ASSERT_TRUE(reach_menu(terminal));
  ::kill(terminal.program_pid(), SIGTERM);
  ASSERT_TRUE(terminal.wait_for_text("[exit 143]"));
  expect_restored(terminal);
  const auto rows = rows_of(terminal.text());
  EXPECT_EQ(rows[1], std::string(29, ' ') + "M  E  N  U");
  const int fin = row_holding(rows, "- 7 - FIN");
  const int shell = row_holding(rows, "modes-restored");
  EXPECT_EQ(fin, 18);
  EXPECT_GT(shell, fin) << "the shell's output comes below the last screen";
}

TEST(EndToEnd, TheBreakMessageStaysReadableAfterTheRun) {
  TmuxTerminal terminal("", 100, 30);
  ASSERT_TRUE(reach_menu(terminal));
  terminal.type("12");
  terminal.keys("C-c");
  ASSERT_TRUE(terminal.wait_for_text("retourner au système"));
  ASSERT_TRUE(terminal.press_until("Space", "[exit 0]"));
  expect_restored(terminal);
  const auto rows = rows_of(terminal.text());
  const int rupture = row_holding(rows, "Choix : ? 12*Rupture*");
  ASSERT_EQ(rupture, 20) << terminal.text();
  EXPECT_EQ(row_holding(rows, "Appuyez sur une touche pour retourner au système"), 21);
  EXPECT_LT(rupture, row_holding(rows, "[exit 0]"));
}

}  // namespace
}  // namespace pelimora::e2e
