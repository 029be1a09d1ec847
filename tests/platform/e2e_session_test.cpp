// The program in a real terminal: the start-up dialogue, the menu, an activity with the LED
// board and the LED log, and a terminal too small for the screen.

#include <gtest/gtest.h>

#include "e2e_screen.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

TEST(EndToEnd, StartUpDialogueInItsColoursThenTheMenu) {
  TmuxTerminal terminal("", 100, 30);
  ASSERT_TRUE(terminal.wait_for_text("pour IBM & Goupil"));
  const auto rows = rows_of(terminal.coloured_text());
  // Grey text on an explicit black background, then yellow addresses and light cyan words.
  EXPECT_EQ(rows[0].rfind("\x1b[37m\x1b[40mDonnez l'adresse du port parallèle de l'ordinateur "
                          "(en décimal)",
                          0),
            0u)
      << rows[0];
  EXPECT_EQ(rows[1],
            "\x1b[93m888 \x1b[96msur la plupart des ordinateurs, \x1b[93m956 \x1b[96mpour IBM & "
            "Goupil\x1b[37m");
  EXPECT_EQ(foregrounds(rows[2])[0], "93") << "the prompt is yellow";

  ASSERT_TRUE(terminal.enter("888", "- 7 - FIN"));
  const auto menu = rows_of(terminal.text());
  EXPECT_EQ(menu[1], std::string(29, ' ') + "M  E  N  U");
  EXPECT_EQ(menu[3], std::string(18, ' ') + "Module PELIMORA - port parallèle");
  EXPECT_EQ(menu[20].substr(34), "Choix : ?");
}

TEST(EndToEnd, AnActivityLightsTheBoardAndLogsItsBytesThenTheMenuComesBack) {
  const std::string log = temporary_path("session_leds.txt");
  TmuxTerminal terminal("--leds board --led-log " + shell_word(log), 100, 30);
  ASSERT_TRUE(reach_menu(terminal));
  ASSERT_TRUE(terminal.enter("2", "(300 pour finir) ?"));
  ASSERT_TRUE(terminal.enter("5", "une touche pour continuer ..."));

  // Below the 80x25 screen: LED 7 on the left; LEDs 0 and 2 lit alike, the others dim.
  ASSERT_TRUE(terminal.wait_for([](const std::string& screen) {
    const auto rows = rows_of(screen);
    return rows.size() > 26 && rows[26].rfind("7 6 5 4 3 2 1 0", 0) == 0;
  }));
  std::vector<std::string> colours;
  for (int attempt = 0; attempt < 50; ++attempt) {
    colours = foregrounds(rows_of(terminal.coloured_text())[25]);
    if (colours.size() > 14 && colours[14] != colours[12]) break;
  }
  ASSERT_GT(colours.size(), 14u);
  EXPECT_EQ(colours[14], colours[10]) << "LED 0 and LED 2";
  EXPECT_NE(colours[14], colours[12]) << "LED 0 and LED 1";
  for (int dim : {0, 2, 4, 6, 12}) EXPECT_EQ(colours[static_cast<std::size_t>(dim)], colours[12]);
  const std::string leds = rows_of(terminal.text())[25].substr(0, 3 * 8);
  EXPECT_EQ(leds.find_first_of("0123456789"), std::string::npos)
      << "the board never shows the byte's value: " << leds;

  // The key that ends the wait stays for the next input: "3" then "00" make 300.
  terminal.type("3");
  ASSERT_TRUE(terminal.wait_for_text("(300 pour finir) ? 3"));
  ASSERT_TRUE(terminal.enter("00", "une touche pour continuer ..."));
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  // The log's lines are written together, 20 ms at most after the first.
  ASSERT_TRUE(terminal.enter("7", "[exit 0]"));

  const auto lines = rows_of(file_text(log));
  ASSERT_EQ(lines.size(), 4u) << file_text(log);
  const char* bytes[] = {" 5", " 0", " 44", " 0"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].ends_with(bytes[i])) << lines[i];
    EXPECT_EQ(lines[i].find('.'), lines[i].find(' ') - 7) << "six decimals: " << lines[i];
  }
}

TEST(EndToEnd, ATooSmallTerminalShowsANoticeAndTheFullScreenComesBackWhenItGrows) {
  TmuxTerminal terminal("", 100, 30);
  ASSERT_TRUE(terminal.wait_for_text("pour IBM & Goupil"));
  terminal.resize(60, 20);
  ASSERT_TRUE(terminal.wait_for_text("needs 80x24 or more (now 60x20)"));
  EXPECT_NE(terminal.text().find("the LED board needs 80x27, or 96 columns"), std::string::npos);
  // The program goes on meanwhile: keys typed now reach its input.
  terminal.type("888");
  terminal.keys("Enter");
  terminal.resize(90, 25);
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  const auto rows = rows_of(terminal.text());
  EXPECT_EQ(rows[1], std::string(29, ' ') + "M  E  N  U");
  EXPECT_EQ(row_holding(rows, "needs 80x24 or more"), -1);
}

}  // namespace
}  // namespace pelimora::e2e
