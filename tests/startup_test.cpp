/*
 * Plays the opening dialogue on a scripted screen: a Scenario takes lines typed by the test, and
 * the checks between them read the rows, colours and port writes that result. An accepted address
 * leads on to the menu, a refused one brings the question back. The word table is tested beside
 * it, both as the program loads it and with words of the wrong length.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.hpp"
#include "scenario.hpp"

namespace pelimora {
namespace {

using scenario::Scenario;

constexpr std::string_view kAddressQuestion =
    "Donnez l'adresse du port parallèle de l'ordinateur (en décimal) "_cp437;

void expect_dialogue(const Scenario& run, std::uint8_t first_row_color) {
  EXPECT_TRUE(run.shows(1, 1, kAddressQuestion, first_row_color));
  EXPECT_TRUE(run.shows(2, 1, "888", 14));
  EXPECT_TRUE(run.shows(2, 4, " sur la plupart des ordinateurs, ", 11));
  EXPECT_TRUE(run.shows(2, 37, "956", 14));
  EXPECT_TRUE(run.shows(2, 40, " pour IBM & Goupil", 11));
  EXPECT_TRUE(run.shows(3, 1, "? ", 14));
}

TEST(PortAddress, DialogueIsGreyFirstThenYellowOnEveryLaterPass) {
  Scenario run;
  run.then([&] { expect_dialogue(run, 7); })
      .type("889\r")
      .then([&] {
        // The repeated question stands on the same rows and row 4 is empty, so a refusal redraws
        // the dialogue instead of scrolling it.
        expect_dialogue(run, 14);
        EXPECT_EQ(run.row(4), "");
      })
      .type("378\r")
      .then([&] { expect_dialogue(run, 14); })
      .run();
  EXPECT_TRUE(run.ended);
}

TEST(PortAddress, TheValueReadDecidesNotItsForm) {
  struct Case {
    std::string line;
    bool accepted;
  };
  // &H378 is 3*256 + 7*16 + 8 = 888. 888.00001 passes because single-precision values near 888 lie
  // about 0.00006 apart, so it reads as 888; 888.4 and 887.6 show that nothing is rounded to a
  // whole number.
  const Case cases[] = {
      {"888", true},       {"956", true},    {"888.0", true},  {"&H378", true},
      {"888.00001", true}, {"889", false},   {"0", false},     {"-888", false},
      {"378", false},      {"888.4", false}, {"887.6", false}, {"", false},
  };
  for (const auto& c : cases) {
    Scenario run;
    run.type(c.line + "\r").run();
    if (c.accepted) {
      EXPECT_EQ(run.row(2), "                             M  E  N  U") << c.line;
    } else {
      // The question ends in a blank that row() does not give back, so it is cut off here.
      EXPECT_EQ(run.row(1), kAddressQuestion.substr(0, kAddressQuestion.size() - 1)) << c.line;
      EXPECT_EQ(run.row(3), "?") << c.line;
    }
  }
}

TEST(PortAddress, StartUpLeavesThePortAlone) {
  Scenario run;
  run.type("956\r").run();
  EXPECT_TRUE(run.shows(1, 76, " 956 ", 14));
  EXPECT_TRUE(run.platform.led_writes().empty());
}

TEST(WordTable, HoldsTheThirtyWordsFromSlotOne) {
  scripted::ScriptedPlatform platform;
  Console console(platform);
  Program program{console};
  load_word_table(program);
  EXPECT_EQ(program.word_table.slot(0), std::string(4, '\0'));
  EXPECT_EQ(program.word_table.slot(1), "INCA");
  EXPECT_EQ(program.word_table.slot(8), "INCA");
  EXPECT_EQ(program.word_table.slot(17), "TSAR");
  EXPECT_EQ(program.word_table.slot(23), "PIED");
  EXPECT_EQ(program.word_table.slot(30), "SCIE");
}

TEST(WordTable, SlotsAreFourCharactersWide) {
  WordTable table;
  table.store(3, "AB");
  table.store(4, "ABCDEF");
  EXPECT_EQ(table.slot(3), "AB  ");
  EXPECT_EQ(table.slot(4), "ABCD");
}

}  // namespace
}  // namespace pelimora
