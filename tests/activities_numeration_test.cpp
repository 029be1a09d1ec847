#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "scenario.hpp"

namespace pelimora {
namespace {

using scenario::Bytes;
using scenario::kSecondNs;
using scenario::Scenario;

constexpr std::string_view kNumerationPrompt =
    "Entrez un nombre entier compris entre 0 et 255 (300 pour finir) ";
constexpr std::string_view kOverflowReport = "Dépassement de capacité dans ligne "_cp437;

TEST(FunctionalTest, LightsEveryLedForEighteenTicks) {
  Scenario run;
  run.at_menu().type("1\r").run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(run.led_bytes(), (Bytes{255, 0}));
  EXPECT_EQ(writes[0].port, scenario::kPort);
  // 18 ticks of the PC timer: a little under one second.
  EXPECT_NEAR(static_cast<double>(writes[1].time_ns - writes[0].time_ns), 988'662'000.0,
              55'000'000.0);
  EXPECT_GT(writes[1].time_ns - writes[0].time_ns, 930'000'000);
  EXPECT_TRUE(run.at_menu_prompt(""));
}

TEST(FunctionalTest, AKeyEndsTheSecondAndIsTheMenusFirstKey) {
  Scenario run;
  run.at_menu().type("1\r").type_at(kSecondNs / 2, "3").run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(run.led_bytes(), (Bytes{255, 0}));
  EXPECT_LT(writes[1].time_ns - kSecondNs / 2, 1'000'000);
  EXPECT_TRUE(run.at_menu_prompt("3"));
}

TEST(BinaryNumeration, ShowsTheLowByteOfEachRoundedValueUntil300) {
  struct Case {
    std::string typed;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {"0", 0},      {"5", 5},      {"2.5", 2},    {"3.5", 4},    {"254.5", 254}, {"255", 255},
      {"255.5", 0},  {"256", 0},    {"1000", 232}, {"-1", 255},   {"-256", 0},    {"32767", 255},
      {"-32768", 0}, {"299.6", 44}, {"300.4", 44}, {"&HFF", 255}, {"300.0", 44},
  };
  Scenario run;
  run.at_menu().type("2\r");
  Bytes expected;
  for (const auto& c : cases) {
    // A blank continues: it becomes the first character of the next line, which skips it.
    run.type(c.typed + "\r ");
    expected.insert(expected.end(), {c.byte, 0});
  }
  run.run();
  EXPECT_EQ(run.led_bytes(), expected);
  // 300.0 ended the activity; the blank that continued after it reached the menu.
  EXPECT_TRUE(run.at_menu_prompt(" "));
}

TEST(BinaryNumeration, TheKeyThatContinuesIsTheNextLinesFirstKey) {
  Scenario run;
  run.at_menu()
      .type("2\r")
      .type("5\r")
      .then([&] {
        EXPECT_TRUE(run.shows(1, 1, kNumerationPrompt, 15));
        EXPECT_TRUE(run.shows(1, 65, "? 5", 15));
        EXPECT_TRUE(run.shows(23, 1, "une touche pour continuer ...", 15));
        EXPECT_EQ(run.led_bytes(), (Bytes{5}));
      })
      // Enter submits the next line at once: 0, and the question comes again.
      .type("\r")
      .type("3")
      .then([&] {
        EXPECT_EQ(run.row(1), std::string(kNumerationPrompt) + "? 3");
        EXPECT_EQ(run.row(23), "");
      })
      .type("00\r")
      .type("x")
      .run();
  EXPECT_EQ(run.led_bytes(), (Bytes{5, 0, 0, 0, 44, 0}));
  EXPECT_TRUE(run.at_menu_prompt("x"));
}

TEST(BinaryNumeration, AValueOutsideSixteenBitsStopsTheRunWithTheLedsAsTheyWere) {
  for (const std::string typed : {"32767.5", "70000", "-32769"}) {
    Scenario run;
    run.at_menu().type("2\r").type("7\r ").type(typed + "\r").run();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.led_bytes(), (Bytes{7, 0})) << typed;
    // The report (two rows long) stands below one empty row, under the input; the closing wait
    // after another.
    EXPECT_EQ(run.row(2), "") << typed;
    EXPECT_EQ(run.row_with(kOverflowReport), 3) << typed;
    EXPECT_EQ(run.row(5), "") << typed;
    EXPECT_EQ(run.row(6), "Appuyez sur une touche pour retourner au système"_cp437) << typed;
  }
}

}  // namespace
}  // namespace pelimora
