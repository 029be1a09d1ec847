#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_codes.hpp"
#include "scenario.hpp"

namespace pelimora {
namespace {

using scenario::Bytes;
using scenario::kSecondNs;
using scenario::Scenario;

const Bytes kSweep = {1, 2, 4, 8, 16, 32, 64, 128};
constexpr std::int64_t kMillisecondNs = 1'000'000;

Bytes sweeps(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), kSweep.begin(), kSweep.end());
  return bytes;
}

// The time from each LED write to the next.
std::vector<std::int64_t> steps_ns(const Scenario& run) {
  const auto& writes = run.platform.led_writes();
  std::vector<std::int64_t> steps;
  for (std::size_t i = 1; i < writes.size(); ++i) {
    steps.push_back(writes[i].time_ns - writes[i - 1].time_ns);
  }
  return steps;
}

TEST(Chaser, RunsOneLedAlongUntilAKeyIsSeenAtTheEndOfASweep) {
  Scenario run;
  run.at_menu()
      .type("4\r")
      .type("1000\r")
      .then([&] {
        EXPECT_EQ(run.row(1), "Entrez une valeur de temporisation : ? 1000");
        EXPECT_EQ(run.row(21), "Appuyez sur une touche pour terminer ...");
        for (int row = 2; row <= 20; ++row) EXPECT_EQ(run.row(row), "") << row;
      })
      // During the second sweep, in the middle of a step: it runs to its end.
      .type_at(kSecondNs + kSecondNs / 20, "a")
      .type_at(kSecondNs + kSecondNs / 10, "5")
      .run();
  Bytes expected = sweeps(2);
  expected.push_back(0);
  EXPECT_EQ(run.led_bytes(), expected);
  // 1000 passes of 0.1 ms: every step, LED 7 to LED 0 included, lasts 0.1 s; keys do not
  // shorten it.
  for (const std::int64_t step : steps_ns(run)) {
    EXPECT_GE(step, kSecondNs / 10);
    EXPECT_LT(step, kSecondNs / 10 + kMillisecondNs);
  }
  // The first key ended the chaser; the second is the menu's.
  EXPECT_TRUE(run.at_menu_prompt("5"));
}

TEST(Chaser, TheDelayIsTheWholePartOfTheValueInPasses) {
  struct Case {
    std::string typed;
    std::int64_t delay_ns;
  };
  const Case cases[] = {
      {"0", 0},
      {"-3", 0},
      {"0.5", 0},
      {"1", 100'000},
      {"2.9", 200'000},
      // A single-precision counter never passes 2 to the power 24: the delay stops there.
      {"16777216", 1'677'721'600'000},
      {"1E30", 1'677'721'600'000},
  };
  for (const auto& c : cases) {
    Scenario run;
    // The key comes with the Enter of the delay: the first sweep ends the chaser.
    run.at_menu().type("4\r").type(c.typed).type_at_once("\rx").run();
    Bytes expected = kSweep;
    expected.push_back(0);
    ASSERT_EQ(run.led_bytes(), expected) << c.typed;
    for (const std::int64_t step : steps_ns(run)) {
      EXPECT_GE(step, c.delay_ns) << c.typed;
      EXPECT_LT(step, c.delay_ns + kMillisecondNs / 10) << c.typed;
    }
  }
}

TEST(Chaser, ABreakRequestAloneDoesNotEndIt) {
  Scenario run;
  run.at_menu()
      .type("4\r")
      .type("1000\r")
      .press_at(kSecondNs / 2, scripted::plain_key(scan::kBreak, kCtrl))
      .type_at(kSecondNs * 2, "q")
      .run();
  Bytes expected = sweeps(3);
  expected.push_back(0);
  EXPECT_EQ(run.led_bytes(), expected);
  EXPECT_TRUE(run.at_menu_prompt(""));
}

TEST(Chaser, APauseDuringADelayTakesEffectWhenTheDelayIsOver) {
  Scenario run;
  run.at_menu()
      .type("4\r")
      .type("1000\r")
      .press_at(kSecondNs / 20, scripted::plain_key(scan::kPause))
      // The key that ends the pause reaches no input: the first sweep goes on to its end.
      .type_at(kSecondNs * 2, "r")
      .type_at(kSecondNs * 3, "q")
      .run();
  const auto& writes = run.platform.led_writes();
  Bytes expected = sweeps(2);
  expected.push_back(0);
  ASSERT_EQ(run.led_bytes(), expected);
  EXPECT_GE(writes[1].time_ns, kSecondNs * 2);
  EXPECT_LT(writes[1].time_ns, kSecondNs * 2 + kMillisecondNs);
}

TEST(Chaser, EndsTheRunWhenNoKeyCanComeAnyMore) {
  // Input that has ended (a script, or a pipe at its end) can never stop the sweeps.
  Scenario run;
  run.at_menu().type("4\r").type("0\r").run();
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.led_bytes(), sweeps(1));
}

}  // namespace
}  // namespace pelimora
