/*
 * Checks the dump of a final grid to the ordinary screen, once byte by byte and once through the
 * emulator.
 */
#include "platform/terminal/screen_dump.hpp"

#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "render_vterm.hpp"

namespace pelimora::terminal {
namespace {

using testing::menu_screen;
using testing::TestScreen;
using testing::VirtualTerminal;

TEST(ScreenDumpTest, KeepsLeadingEmptyRowsAndLeavesOutTrailingOnes) {
  TestScreen screen;
  screen.put(3, 1, "*Rupture*", 7);
  screen.put(4, 3, "ab", 10);
  // Empty rows 1 and 2 become bare line ends. Each written row resets its colours before its line
  // end, and within row 4 only the foreground changes, so 92 is sent alone.
  EXPECT_EQ(screen_dump(screen.cells),
            "\r\n\r\n\x1b[0;40;37m*Rupture*\x1b[0m\r\n\x1b[0;40;37m  \x1b[92mab\x1b[0m\r\n");
  EXPECT_EQ(screen_dump(TestScreen().cells), "");
}

TEST(ScreenDumpTest, LeavesTheLastScreenReadableWithItsColoursAboveThePrompt) {
  TestScreen screen = menu_screen();
  screen.put(22, 1, "Appuyez sur une touche pour retourner au système"_cp437, 142);
  // Thirty rows leave room without scrolling. The command line takes row 1, so grid row n appears
  // at n + 1: the last text, row 22, lands on 23.
  VirtualTerminal terminal(30, 80);
  terminal.feed("$ pelimora\r\n");
  terminal.feed(screen_dump(screen.cells));
  EXPECT_EQ(terminal.cursor().row, 24);  // the prompt comes right below the last row
  EXPECT_EQ(terminal.cursor().col, 1);
  EXPECT_EQ(terminal.text(2, 76, 5), " 888 ");
  EXPECT_EQ(terminal.text(5, 19, 32), "Module PELIMORA - port parallèle");
  EXPECT_EQ(terminal.text(23, 1, 48), "Appuyez sur une touche pour retourner au système");
  EXPECT_EQ(terminal.cell(14, 10).fg.indexed.idx, 9);  // light red
  EXPECT_EQ(terminal.cell(23, 1).fg.indexed.idx, 11);  // yellow, blinking
  EXPECT_TRUE(terminal.cell(23, 1).attrs.blink);
  const VTermScreenCell below = terminal.cell(24, 1);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&below.bg));  // colours reset
}

}  // namespace
}  // namespace pelimora::terminal
