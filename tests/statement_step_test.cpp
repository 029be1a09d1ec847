/*
 * Steps the console between statements, with keys scripted at set times or for the moment the
 * program blocks. One step takes in the events that are due, acts on a printer-echo or pause
 * request, and stays inside a pause until a key ends it. The tests then look at the keyboard
 * buffer, the printer output and the screen to see which keys were kept, obeyed or dropped.
 */
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace pelimora {
namespace {

using scripted::character_key;
using scripted::plain_key;

struct StatementStepTest : ::testing::Test {
  scripted::ScriptedPlatform platform;
  Console console{platform};
};

TEST_F(StatementStepTest, ThePrintScreenKeyWithCtrlTogglesThePrinterEcho) {
  platform.at(0, plain_key(scan::kPrintScreen, kCtrl));
  console.statement_step();
  console.screen().output("ab");
  console.screen().new_line();
  // The second key is made due at the present time, so the next step finds it and turns the echo
  // off before "cd" is written.
  platform.at(platform.now_ns(), plain_key(scan::kPrintScreen, kCtrl));
  console.statement_step();
  console.screen().output("cd");
  EXPECT_EQ(platform.printer_output(), "ab\r\n");
  EXPECT_EQ(platform.printer_jobs(), 1);
  EXPECT_FALSE(console.screen().printer_echo());
  EXPECT_TRUE(console.keyboard().empty());
}

TEST_F(StatementStepTest, APauseHoldsTheProgramUntilAnOrdinaryKey) {
  console.screen().output("busy");
  platform.at(0, plain_key(scan::kNumLock, kCtrl));
  int steps = 0;
  const auto still_paused = [&] {
    ++steps;
    EXPECT_EQ(platform.trimmed_row(1), "busy") << "the screen is shown before the pause blocks";
  };
  platform.when_waiting(still_paused);
  // Insert, a lone Shift and a second pause request do not end the pause; the second still_paused
  // runs only if the program is still blocked after them.
  platform.when_waiting(plain_key(scan::kInsert));
  platform.when_waiting(plain_key(scan::kLeftShift, kShift));
  platform.when_waiting(plain_key(scan::kNumLock, kCtrl));
  platform.when_waiting(still_paused);
  platform.type("A");
  platform.type("B");
  console.statement_step();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(console.keyboard().take(), (KeyEntry{KeyEntry::Kind::Extended, bios::kInsert}));
  EXPECT_TRUE(console.keyboard().empty()) << "the A that resumed is not kept";
  EXPECT_EQ(console.read_char(), "B");
}

TEST_F(StatementStepTest, PrintScreenWithCtrlEndsAPauseLikeAnyOrdinaryKey) {
  platform.at(0, plain_key(scan::kPause));
  platform.when_waiting(plain_key(scan::kLeftCtrl, kCtrl));
  platform.when_waiting({KeyEvent{true, scan::kPrintScreen, 0, kCtrl}});
  platform.when_waiting([] {});
  console.statement_step();
  EXPECT_FALSE(console.screen().printer_echo()) << "a key that ends the pause is dropped";
  EXPECT_TRUE(console.keyboard().empty());
}

TEST_F(StatementStepTest, ABreakRequestIsLeftInTheBuffer) {
  platform.at(0, plain_key(scan::kBreak, kCtrl));
  console.statement_step();
  EXPECT_EQ(console.keyboard().take(), (KeyEntry{KeyEntry::Kind::Break, 0}));
}

TEST_F(StatementStepTest, APauseEndsTheProgramWhenInputHasEnded) {
  // With nothing scripted after Pause, no key can resume the program, so the step throws instead
  // of blocking forever.
  platform.at(0, plain_key(scan::kPause));
  EXPECT_THROW(console.statement_step(), ProgramEnd);
}

}  // namespace
}  // namespace pelimora
