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

constexpr std::string_view kCountPrompt = "Comptage en binaire de 1 à N :         N = "_cp437;
constexpr std::string_view kEndText = "Une touche pour terminer ...";
// A one-second wait is 18 ticks, the first of them possibly already under way.
constexpr std::int64_t kShortestSecondNs = 933'000'000;
constexpr std::int64_t kLongestSecondNs = 989'000'000;

// Counting to 3.7 and waiting at the end, where the script ends the run.
TEST(BinaryCounting, CountsTheWholeNumbersUpToTheLimitOneASecond) {
  Scenario run;
  run.at_menu().type("3\r").type("3.7\r").run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(run.led_bytes(), (Bytes{1, 2, 3}));
  for (std::size_t i = 1; i < writes.size(); ++i) {
    const std::int64_t step_ns = writes[i].time_ns - writes[i - 1].time_ns;
    EXPECT_GE(step_ns, kShortestSecondNs) << i;
    EXPECT_LE(step_ns, kLongestSecondNs) << i;
  }
  // The last value stays on the LEDs during the final wait.
  EXPECT_GE(run.platform.now_ns() - writes.back().time_ns, kShortestSecondNs);
  EXPECT_TRUE(run.shows(1, 1, kCountPrompt, 15));
  EXPECT_TRUE(run.shows(1, 44, "? 3.7", 15));
  EXPECT_TRUE(run.shows(12, 40, " 3 ", 15));
  EXPECT_EQ(run.row(12), std::string(39, ' ') + " 3");
  EXPECT_TRUE(run.shows(23, 1, kEndText, 15));
}

// The process stopped for five seconds during the first step (a job stopped, then continued):
// the step whose end has passed ends at once, and the count goes on one step a second.
TEST(BinaryCounting, AStepWhoseEndPassedWhileStoppedEndsAtOnceAndTheNextOnesTakeASecond) {
  Scenario run;
  run.at_menu().type("3\r").type("4\r").then([&] { run.platform.pass_time(5 * kSecondNs); }).run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(run.led_bytes(), (Bytes{1, 2, 3, 4}));
  const std::int64_t resumed_ns = writes[0].time_ns + 5 * kSecondNs;
  EXPECT_GE(writes[1].time_ns, resumed_ns);
  EXPECT_LT(writes[1].time_ns - resumed_ns, 1'000'000) << "at once";
  for (std::size_t i = 2; i < writes.size(); ++i) {
    const std::int64_t step_ns = writes[i].time_ns - writes[i - 1].time_ns;
    EXPECT_GE(step_ns, kShortestSecondNs) << i;
    EXPECT_LE(step_ns, kLongestSecondNs) << i;
  }
}

TEST(BinaryCounting, ALimitBelowOneCountsNothing) {
  for (const std::string limit : {"0", "-5", "0.5"}) {
    Scenario run;
    run.at_menu().type("3\r").type(limit + "\r").type_at(kSecondNs, "9").run();
    // Only the switch-off at the end, and the key that ended the wait went to the menu.
    EXPECT_EQ(run.led_bytes(), (Bytes{0})) << limit;
    EXPECT_TRUE(run.at_menu_prompt("9")) << limit;
  }
  Scenario run;
  run.at_menu().type("3\r").type("0\r").run();
  EXPECT_EQ(run.row(1), std::string(kCountPrompt) + "? 0");
  for (int row = 2; row <= 22; ++row) EXPECT_EQ(run.row(row), "") << row;
  EXPECT_EQ(run.row(23), kEndText);
}

TEST(BinaryCounting, EachNumberCoversThePreviousOne) {
  Scenario run;
  run.at_menu().type("3\r").type("10\r").run();
  EXPECT_EQ(run.row(12), std::string(39, ' ') + " 10");
}

TEST(BinaryCounting, TheLedsShowTheValueModulo256) {
  Scenario run;
  run.at_menu().type("3\r").type("300\r").run();
  const Bytes bytes = run.led_bytes();
  ASSERT_EQ(bytes.size(), 300u);
  EXPECT_EQ(bytes[254], 255);
  EXPECT_EQ(bytes[255], 0);
  EXPECT_EQ(bytes[256], 1);
  EXPECT_EQ(bytes[299], 44);
}

TEST(BinaryCounting, KeysCutAStepShortAndAllReachTheMenu) {
  Scenario run;
  run.at_menu()
      .type("3\r")
      .type("3\r")
      .type_at(kSecondNs * 3 / 2, "7")
      .type_at(kSecondNs * 10, "x")
      .run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(run.led_bytes(), (Bytes{1, 2, 3, 0}));
  EXPECT_GE(writes[2].time_ns, kSecondNs * 3 / 2);
  EXPECT_LT(writes[2].time_ns, kSecondNs * 3 / 2 + 1'000'000);
  EXPECT_GE(writes[3].time_ns, kSecondNs * 10);
  EXPECT_TRUE(run.at_menu_prompt("7x"));
}

TEST(BinaryCounting, ABreakDuringTheCountStopsTheRunAtTheMenu) {
  Scenario run;
  run.at_menu()
      .type("3\r")
      .type("2\r")
      .press_at(kSecondNs / 2, scripted::plain_key(scan::kBreak, kCtrl))
      .type_at(kSecondNs * 10, "a")
      .run();
  EXPECT_EQ(run.led_bytes(), (Bytes{1, 2, 0}));
  EXPECT_TRUE(run.at_menu_prompt("*Rupture*"));
  EXPECT_TRUE(run.ended);
}

TEST(BinaryCounting, CountingPast32767StopsWithAllLedsLit) {
  Scenario run;
  run.at_menu().type("3\r").type("40000\r").run();
  const auto& writes = run.platform.led_writes();
  ASSERT_EQ(writes.size(), 32767u);
  EXPECT_EQ(writes.back().value, 255);
  EXPECT_GT(run.platform.now_ns(), 32767 * kShortestSecondNs);
  EXPECT_EQ(run.row(12), std::string(39, ' ') + " 32768");
  EXPECT_EQ(run.row_with("Dépassement de capacité dans ligne "_cp437), 14);
  EXPECT_EQ(run.row_with("Appuyez sur une touche pour retourner au système"_cp437), 17);
  EXPECT_TRUE(run.ended);
}

}  // namespace
}  // namespace pelimora
