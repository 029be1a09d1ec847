/*
 * Scripted keystrokes pick 5 at the menu, then the tests read back the screen cells and the bytes
 * written to the LEDs. An ordinary key takes three rows: the prompt in colour 11, then the echo
 * and the code line in 14, while its code goes to the LEDs. T or t is shown like the others, but
 * one more key then leaves, and a last 0 goes to the LEDs. Checks inside then() see the screen
 * before the next scripted keys change it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "scenario.hpp"

namespace pelimora {
namespace {

using scenario::Bytes;
using scenario::Scenario;
using scripted::character_key;

constexpr std::string_view kAsciiPrompt =
    "Entrez un caractère S.V.P. sans valider (T pour terminer) :"_cp437;

TEST(AsciiCoding, EachKeyEndsTheWaitAndIsShownAtOnceUntilTAndOneMoreKey) {
  Scenario run;
  run.at_menu()
      .type("5\r")
      .type("ABT")
      .then([&] {
        const char keys[] = {'A', 'B', 'T'};
        const char* codes[] = {" 65 ", " 66 ", " 84 "};
        for (int pass = 0; pass < 3; ++pass) {
          // Three rows a pass: A starts at row 1, B at 4 and T at 7, so T's code line is row 9 and
          // row 10 must still be empty.
          const int row = 1 + 3 * pass;
          EXPECT_TRUE(run.shows(row, 1, kAsciiPrompt, 11)) << pass;
          EXPECT_EQ(run.row(row + 1), std::string(1, keys[pass])) << pass;
          EXPECT_TRUE(run.shows(row + 1, 1, std::string(1, keys[pass]), 14)) << pass;
          EXPECT_TRUE(run.shows(row + 2, 1, "son code ASCII est ", 14)) << pass;
          // The fixed text is 19 characters long, so the number, with a blank on each side, starts
          // at column 20.
          EXPECT_TRUE(run.shows(row + 2, 20, codes[pass], 14)) << pass;
        }
        EXPECT_EQ(run.row(10), "");
      })
      .type("\r")
      .run();
  EXPECT_EQ(run.led_bytes(), (Bytes{65, 66, 84, 0}));
}

TEST(AsciiCoding, ShowsTheCodeOfAnyKey) {
  struct Case {
    std::vector<KeyEvent> key;
    std::uint8_t code;
    std::string code_line;
  };
  const Case cases[] = {
      {character_key(' '), 32, "son code ASCII est  32"},
      {character_key(130), 130, "son code ASCII est  130"},
      {scripted::plain_key(scan::kF1), 0, "son code ASCII est  0"},
      {scripted::plain_key(scan::kLeft), 0, "son code ASCII est  0"},
  };
  for (const auto& c : cases) {
    Scenario run;
    run.at_menu()
        .type("5\r")
        .press(c.key)
        .then([&] {
          // The raw cell is compared because F1 and Left echo character 0, which has no readable
          // text.
          EXPECT_EQ(run.platform.cell(2, 1).character, c.code) << c.code_line;
          EXPECT_EQ(run.row(3), c.code_line);
        })
        .type("tz")
        .run();
    EXPECT_EQ(run.led_bytes(), (Bytes{c.code, 116, 0})) << c.code_line;
  }
}

TEST(AsciiCoding, ControlCharactersActOnTheScreen) {
  Scenario enter;
  // No key follows T, so the script runs out before the menu can replace the screen checked below.
  enter.at_menu().type("5\r").type("\r").type("T").run();
  // The echo of Enter is a new line: two empty rows before the code line.
  EXPECT_EQ(enter.row(2), "");
  EXPECT_EQ(enter.row(3), "");
  EXPECT_EQ(enter.row(4), "son code ASCII est  13");
  EXPECT_TRUE(enter.shows(5, 1, kAsciiPrompt, 11));

  Scenario form_feed;
  form_feed.at_menu().type("5\r").press(character_key(12)).type("T").run();
  // Ctrl+L clears the screen, in yellow, under the code line.
  EXPECT_EQ(form_feed.row(1), "");
  EXPECT_EQ(form_feed.platform.cell(1, 1).attribute, 14);
  // The cleared screen puts the cursor back at row 1, so the code line lands on row 2 instead of
  // 3.
  EXPECT_EQ(form_feed.row(2), "son code ASCII est  12");
  EXPECT_TRUE(form_feed.shows(3, 1, kAsciiPrompt, 11));
  EXPECT_EQ(form_feed.row(4), "T");
}

TEST(AsciiCoding, AModifierAloneEndsTheWaitWithoutAKey) {
  Scenario run;
  run.at_menu()
      .type("5\r")
      .type("A")
      .press(scripted::plain_key(scan::kLeftShift))
      .then([&] {
        // A took rows 1 to 3. Shift leaves the second prompt waiting on row 4, with no echo and no
        // LED write.
        EXPECT_TRUE(run.shows(4, 1, kAsciiPrompt, 11));
        EXPECT_EQ(run.row(5), "");
        EXPECT_EQ(run.led_bytes(), (Bytes{65}));
      })
      .type("t")
      .type("9")
      .run();
  EXPECT_EQ(run.led_bytes(), (Bytes{65, 116, 0}));
  // The key after t ended the activity and is the menu's first key.
  EXPECT_TRUE(run.at_menu_prompt("9"));
}

}  // namespace
}  // namespace pelimora
