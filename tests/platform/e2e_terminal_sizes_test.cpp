// The program in terminals of the usual sizes, which it never asks to resize: at 80x24 the
// screen's first 24 rows (row 25 and the notices go into the title), at 80x25 the whole screen
// with the LEDs in the title, at 80x26 the LEDs with their bit numbers in the free row.

#include <gtest/gtest.h>

#include <string>

#include "e2e_screen.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

bool title_holds(TmuxTerminal& terminal, const std::string& wanted) {
  if (eventually(
          [&] { return terminal.pane("#{pane_title}").find(wanted) != std::string::npos; })) {
    return true;
  }
  ADD_FAILURE() << "the title is " << terminal.pane("#{pane_title}");
  return false;
}

TEST(TerminalSizes, At80x24TheFirst24RowsAndTheRestInTheTitle) {
  TmuxTerminal terminal("--leds board", 80, 24);
  ASSERT_TRUE(reach_menu(terminal));
  const auto rows = rows_of(terminal.text());
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[1], std::string(29, ' ') + "M  E  N  U");
  EXPECT_EQ(rows[20].substr(34), "Choix : ?");
  EXPECT_TRUE(title_holds(terminal, "pelimora ○○○○○○○○ terminal one row short of 80x25"));
  // Ctrl+T shows the key legend of row 25: in the title.
  terminal.keys("C-t");
  EXPECT_TRUE(title_holds(terminal, "pelimora ○○○○○○○○ 1 2 3 4 5 6 7 8 9 10 terminal one row"));
  EXPECT_EQ(rows_of(terminal.text())[20].substr(34), "Choix : ?");
}

TEST(TerminalSizes, At80x25TheWholeScreenAndTheLedsInTheTitle) {
  TmuxTerminal terminal("--leds board", 80, 25);
  ASSERT_TRUE(reach_menu(terminal));
  EXPECT_EQ(rows_of(terminal.text())[18], std::string(9, ' ') + "- 7 - FIN");
  EXPECT_TRUE(title_holds(terminal, "pelimora ○○○○○○○○ the LED board needs 80x27, or 96 columns"));
}

// Row 26 as "7? 6? ... 0?", each LED's glyph shown as "?" (lit or unlit, by colour depth).
std::string led_row_layout(const std::string& row) {
  std::string layout;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row.compare(i, 3, "●") == 0 || row.compare(i, 3, "○") == 0) {
      layout += '?';
      i += 2;
    } else {
      layout += row[i];
    }
  }
  return layout;
}

TEST(TerminalSizes, At80x26TheLedsAndTheirBitNumbersInTheFreeRow) {
  TmuxTerminal terminal("--leds board", 80, 26);
  ASSERT_TRUE(reach_menu(terminal));
  ASSERT_TRUE(terminal.wait_for([](const std::string& screen) {
    const auto rows = rows_of(screen);
    return rows.size() == 26 && led_row_layout(rows[25]).rfind("7? 6? 5? 4? 3? 2? 1? 0?", 0) == 0;
  }));
  EXPECT_EQ(terminal.pane("#{pane_title}"), "pelimora");
  // The functional test lights all eight: LED 7's glyph changes colour.
  const auto led_seven = [&] { return foregrounds(rows_of(terminal.coloured_text())[25])[1]; };
  const std::string unlit = led_seven();
  terminal.type("1");
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for([&](const std::string&) { return led_seven() != unlit; }));
}

}  // namespace
}  // namespace pelimora::e2e
