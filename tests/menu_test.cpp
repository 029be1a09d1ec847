/*
 * Plays scripted sessions from the menu and checks the screen, its colours and the LED writes once
 * they stop. at_menu brings a Scenario to the menu, type adds keys and run plays them, so the
 * checks have to come after run.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.hpp"
#include "scenario.hpp"

namespace pelimora {
namespace {

using scenario::Scenario;

TEST(Menu, EveryTextStandsAtItsPlaceInItsColour) {
  struct Item {
    int row;
    int column;
    std::string_view text;
    std::uint8_t color;
  };
  const Item items[] = {
      {1, 76, " 888 ", 14},
      {2, 30, "M  E  N  U ", 14},
      {4, 19, "Module PELIMORA - port parallèle"_cp437, 14},
      {7, 10, "- 1 - TEST DE FONCTIONNEMENT", 14},
      {9, 10, "- 2 - NUMERATION BINAIRE", 10},
      {11, 10, "- 3 - COMPTAGE EN BINAIRE", 10},
      {13, 10, "- 4 - CHENILLARD", 12},
      {15, 10, "- 5 - CODAGE A.S.C.I.I.", 10},
      {17, 10, "- 6 - JEU", 12},
      {19, 10, "- 7 - FIN", 14},
      {21, 35, "Choix : ? 4", 15},
  };
  Scenario run;
  // No Enter follows the 4, so the menu is still there with the choice echoed on row 21.
  run.at_menu().type("4").run();
  for (const auto& item : items) {
    EXPECT_TRUE(run.shows(item.row, item.column, item.text, item.color)) << item.text;
  }
  // Nothing else on the screen: the clear was yellow on black and the other
  // rows are empty.
  for (const int row : {3, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22, 23, 24}) {
    EXPECT_EQ(run.row(row), "") << row;
    EXPECT_EQ(run.platform.cell(row, 1).attribute, 14) << row;
  }
}

// 2.5 and 6.5 lie between valid entries: a fraction is refused, not rounded to a neighbour.
TEST(Menu, ValuesOutsideTheEntriesOnlyRedraw) {
  for (const std::string line : {"0", "8", "-1", "2.5", "100", "", "6.5", "&H9"}) {
    Scenario run;
    run.at_menu().type(line + "\r").run();
    // Drawn afresh: the typed choice is gone and no activity ran.
    EXPECT_EQ(run.row(21), "                                  Choix : ?") << line;
    EXPECT_TRUE(run.shows(1, 76, " 888 ", 14)) << line;
    EXPECT_TRUE(run.platform.led_writes().empty()) << line;
  }
}

TEST(Menu, TheExactValueChoosesTheEntry) {
  struct Case {
    std::string line;
    std::string_view first_row;
  };
  // 3.0000001 still counts as 3: numbers are read into a float, whose next value above 3 is about
  // 3.00000024.
  const Case cases[] = {
      {"2", "Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ?"},
      {"3.0000001", "Comptage en binaire de 1 à N :         N = ?"_cp437},
      {"4", "Entrez une valeur de temporisation : ?"},
      {"5.0", "Entrez un caractère S.V.P. sans valider (T pour terminer) :"_cp437},
      {"6", "Le jeu consiste à trouver un mot de 4 lettres"_cp437},
  };
  for (const auto& c : cases) {
    Scenario run;
    run.at_menu().type(c.line + "\r").run();
    EXPECT_EQ(run.row(1), c.first_row) << c.line;
  }
}

TEST(Menu, EntryOneLightsEveryLedAndComesBack) {
  Scenario run;
  run.at_menu().type("1.0\r").run();
  // One write lights all eight bits and the next clears them.
  EXPECT_EQ(run.led_bytes(), (std::vector<std::uint8_t>{255, 0}));
  EXPECT_EQ(run.row(2), "                             M  E  N  U");
}

TEST(Menu, EntrySevenEndsTheRunAtOnceOnTheClearedScreen) {
  Scenario run;
  // The 1 must stay unread; had it been taken, entry 1 would have written to the LEDs.
  run.at_menu().type("7\r").type("1\r").run();
  EXPECT_TRUE(run.ended);
  EXPECT_TRUE(scenario::screen_blank(run.platform));
  // The menu clears with attribute 14, so 15 shows that the screen was cleared again on leaving.
  EXPECT_EQ(run.platform.cell(1, 1).attribute, 15);
  // The run ended before the keys that were still to come.
  EXPECT_FALSE(run.platform.script_exhausted());
  EXPECT_TRUE(run.platform.led_writes().empty());
}

}  // namespace
}  // namespace pelimora
