/*
 * Runs program bodies under Console::run and checks how each kind of stop leaves the screen. A
 * run-time error or a break prints its message and a prompt, then waits for a key; an ordinary end
 * leaves the text alone and does not wait. The answering key is set at five seconds, so a clock
 * that has reached it proves that the program blocked for it. Call answer_closing_wait before the
 * wait starts, since the key has to be in the script by then.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

using scripted::character_key;

constexpr std::int64_t kMs = 1'000'000;

struct StopsTest : ::testing::Test {
  scripted::ScriptedPlatform platform;
  Console console{platform};

  // A key for the closing wait, well after its short pause: the clock shows whether the
  // program waited for it.
  static constexpr std::int64_t kAnswerNs = 5'000 * kMs;
  void answer_closing_wait() { platform.at(kAnswerNs, character_key('k')); }
  bool answered() const { return platform.now_ns() >= kAnswerNs; }
};

// Gives the low 16 bits as four digits, highest first: 300 is 0x12C and becomes "012C".
std::string hex4(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

TEST_F(StopsTest, AnOverflowInWriteLedsShowsTheReportAndTheClosingWait) {
  answer_closing_wait();
  unsigned line = 0;
  console.run([&] {
    console.screen().output("? 40000");
    console.screen().new_line();
    // The + 1 names the line of the write_leds call below, so the two statements must stay on
    // adjacent lines.
    line = std::source_location::current().line() + 1;
    console.write_leds(40000.f, 888.f);
  });
  EXPECT_TRUE(answered());
  EXPECT_TRUE(platform.led_writes().empty());

  // The report takes 100 columns, so it wraps onto a second row.
  const std::string report = platform.row(3) + platform.trimmed_row(4);
  const std::string expected_start = std::string(
      "Dépassement de capacité dans ligne Pas de numéro de ligne dans module PELIMORA"
      " à l'adresse "_cp437);
  // The 9 is the location: four hex digits, a colon and four more, the last four being the source
  // line.
  ASSERT_EQ(report.size(), expected_start.size() + 9) << platform.text();
  EXPECT_EQ(report.substr(0, expected_start.size()), expected_start);
  const std::string location = report.substr(expected_start.size());
  EXPECT_EQ(location.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << location;
  EXPECT_EQ(location.find(':'), 4u) << location;
  EXPECT_EQ(location.substr(5), hex4(line));

  EXPECT_EQ(platform.trimmed_row(1), "? 40000");
  EXPECT_EQ(platform.trimmed_row(2), "");
  EXPECT_EQ(platform.trimmed_row(5), "");
  EXPECT_EQ(platform.trimmed_row(6), "Appuyez sur une touche pour retourner au système"_cp437);
  EXPECT_EQ(platform.trimmed_row(7), "");
  EXPECT_EQ(platform.view().cursor_row, 7);
  EXPECT_EQ(platform.view().cursor, CursorShape::Hidden);
}

TEST_F(StopsTest, AnIllegalFunctionCallReportsItsText) {
  answer_closing_wait();
  console.run([] { throw RunTimeError{ErrorCode::IllegalFunctionCall, {}}; });
  EXPECT_EQ(platform.trimmed_row(2).substr(0, 32), "Appel de fonction interdit dans ");
}

TEST_F(StopsTest, TheLocationIsFixedForOneCallSiteAndDiffersBetweenLines) {
  // Each report gets a fresh screen, redirected so that run does not stop for a key. The report
  // starts on row 2 and wraps, so row 3 holds its end with the location.
  const auto report_of = [](std::source_location where) {
    scripted::ScriptedPlatform screen;
    screen.set_redirected(true);
    Console stopped{screen};
    stopped.run([&] { throw RunTimeError{ErrorCode::Overflow, where}; });
    return screen.trimmed_row(3);
  };
  // The two locations differ just in their line, so these statements must not be joined.
  const auto first = std::source_location::current();
  const auto second = std::source_location::current();
  EXPECT_EQ(report_of(first), report_of(first));
  EXPECT_NE(report_of(first), report_of(second));
}

TEST_F(StopsTest, ABreakShowsRuptureAfterTheTextAndWaitsForANewKey) {
  platform.at(100 * kMs, character_key('x'));  // during the short pause: discarded
  answer_closing_wait();
  console.run([&] {
    console.screen().output("? abc");
    platform.at(0, character_key('w'));  // typed ahead: discarded with the buffer
    // Receiving now puts w in the keyboard buffer before the break is thrown; x arrives later,
    // during the pause.
    console.receive_events();
    throw BreakRequested{};
  });
  EXPECT_TRUE(answered()) << "neither key typed before the closing wait answers it";
  EXPECT_EQ(platform.trimmed_row(1), "? abc*Rupture*");
  EXPECT_EQ(platform.trimmed_row(2), "Appuyez sur une touche pour retourner au système"_cp437);
  EXPECT_EQ(platform.view().cursor_row, 3);
}

TEST_F(StopsTest, RedirectedConsoleSkipsTheClosingWait) {
  platform.set_redirected(true);
  answer_closing_wait();
  console.run([] { throw BreakRequested{}; });
  EXPECT_FALSE(answered());
  EXPECT_EQ(platform.trimmed_row(1), "*Rupture*");
  EXPECT_EQ(platform.trimmed_row(2), "");
}

TEST_F(StopsTest, InputEndingDuringTheClosingWaitStillEndsTheRun) {
  // No key is scripted, so the closing wait runs out of input; run returns normally even then.
  EXPECT_NO_THROW(console.run([] { throw BreakRequested{}; }));
  EXPECT_TRUE(platform.script_exhausted());
  EXPECT_EQ(platform.view().cursor_row, 3);
}

TEST_F(StopsTest, EndProgramLeavesTheScreenAsItIsAndDoesNotWait) {
  answer_closing_wait();
  console.run([&] {
    console.screen().output("menu");
    // The cursor shape, legend and echo are set to something other than the state expected below,
    // so the checks show that ending the program resets them.
    console.screen().set_cursor_shape(CursorShape::Insert);
    console.screen().set_legend_shown(true);
    console.screen().set_printer_echo(true);
    console.end_program();
  });
  EXPECT_FALSE(answered());
  EXPECT_EQ(platform.trimmed_row(1), "menu");
  EXPECT_EQ(platform.trimmed_row(25), "") << "the legend is taken away";
  EXPECT_FALSE(console.screen().printer_echo());
  EXPECT_EQ(platform.view().cursor, CursorShape::Hidden);
  EXPECT_EQ(platform.view().cursor_column, 5);
}

TEST_F(StopsTest, ABodyThatReturnsEndsLikeEndProgram) {
  EXPECT_NO_THROW(console.run([&] { console.screen().output("done"); }));
  EXPECT_EQ(platform.trimmed_row(1), "done");
}

TEST_F(StopsTest, OtherExceptionsAreBugsAndPassThrough) {
  EXPECT_THROW(console.run([] { throw std::logic_error("bug"); }), std::logic_error);
}

}  // namespace
}  // namespace pelimora
