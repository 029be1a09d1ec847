/*
 * Checks the scripted platform that stands in for a real console, clock, printer and port. Its
 * virtual clock advances by a fixed cost per poll or port write and jumps ahead in waits, so runs
 * are repeatable. Input comes from two sources: events set for a time, and steps handed out when
 * the program waits with nothing ready. What the program sends is recorded and compared.
 */
#include "platform/scripted/scripted_platform.hpp"

#include <gtest/gtest.h>

#include "console/key_codes.hpp"

namespace pelimora::scripted {
namespace {

// Each poll costs clock time, including the last one that finds nothing, so a timed event can fall
// due while this loop runs.
std::vector<KeyEvent> drain(ScriptedPlatform& platform) {
  std::vector<KeyEvent> events;
  while (const auto event = platform.poll_event()) events.push_back(*event);
  return events;
}

TEST(ScriptedPlatformTest, ClockMovesOnlyThroughPollsWritesAndWaits) {
  ScriptedPlatform platform;
  EXPECT_EQ(platform.elapsed_ns(), 0);
  EXPECT_EQ(platform.elapsed_ns(), 0);
  platform.poll_event();
  EXPECT_EQ(platform.elapsed_ns(), kCallCostNs);
  // A write is stamped with the time before its own cost is added: the first at one call cost, the
  // second at two.
  platform.write_port(888, 5);
  platform.write_port(888, 6);
  EXPECT_EQ(platform.led_writes(),
            (std::vector<LedWrite>{{kCallCostNs, 888, 5}, {2 * kCallCostNs, 888, 6}}));
  // The argument is a point on the clock, not a duration, so the time already spent isn't added.
  EXPECT_EQ(platform.wait_event(1'000'000), WaitOutcome::Ready);
  EXPECT_EQ(platform.elapsed_ns(), 1'000'000);
  EXPECT_FALSE(platform.script_exhausted()) << "a timed wait is not input that ended";
}

TEST(ScriptedPlatformTest, TimedEventsBecomeReadyWhenTheClockReachesThem) {
  ScriptedPlatform platform;
  // Scheduled later key first, to show that events are delivered by time and not by the order of
  // the calls.
  platform.at(5'000, character_key('b'));
  platform.at(3'000, character_key('a'));
  platform.poll_event();
  EXPECT_FALSE(platform.poll_event()) << "nothing is due at 2000 ns";
  ASSERT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  const auto events = drain(platform);
  // Each key gives a press and a release, so index 0 is the press of 'a' and index 2 that of 'b'.
  ASSERT_EQ(events.size(), 4u) << "the key at 5000 ns falls due while polling";
  EXPECT_EQ(events[0].character, 'a');
  EXPECT_EQ(events[2].character, 'b');
}

TEST(ScriptedPlatformTest, AWaitStopsAtTheDeadlineBeforeALaterEvent) {
  ScriptedPlatform platform;
  platform.at(10'000'000, character_key('x'));
  EXPECT_EQ(platform.wait_event(4'000'000), WaitOutcome::Ready);
  EXPECT_EQ(platform.elapsed_ns(), 4'000'000);
  EXPECT_TRUE(drain(platform).empty());
  // With no deadline, the wait jumps straight to the next timed event.
  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(platform.elapsed_ns(), 10'000'000);
}

TEST(ScriptedPlatformTest, WaitStepsComeOneAtATimeOnlyWhenNothingIsReady) {
  ScriptedPlatform platform;
  int actions = 0;
  // Queues three steps, two keys and then the action, behind an event that is ready from the
  // start.
  platform.type("ab");
  platform.when_waiting([&] { ++actions; });
  platform.at(0, plain_key(scan::kF1));

  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  // Draining also removes the release; were it left, the next wait would find it ready and hand
  // out no step.
  EXPECT_EQ(drain(platform).front().scan_code, scan::kF1) << "ready events come before steps";
  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(drain(platform).front().character, 'a');
  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(drain(platform).front().character, 'b');
  EXPECT_EQ(actions, 0);
  // An action counts as a step of its own: the wait reports ready although no key arrives.
  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(actions, 1);
  EXPECT_FALSE(platform.script_exhausted());
  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::InputEnded);
  EXPECT_TRUE(platform.script_exhausted());
}

TEST(ScriptedPlatformTest, TypedTextGivesPressAndReleaseWithTheKeyOfAUsLayout) {
  struct Case {
    std::uint8_t character;
    std::uint16_t scan_code;
    std::uint8_t modifiers;
  };
  const Case cases[] = {
      {'a', 0x1E, 0},        {'A', 0x1E, kShift},     {'1', 0x02, 0},
      {'!', 0x02, kShift},   {'\r', scan::kEnter, 0}, {8, scan::kBackspace, 0},
      {'\t', scan::kTab, 0}, {27, scan::kEscape, 0},  {' ', scan::kSpace, 0},
      {3, 0x2E, kCtrl},      {'?', 0x35, kShift},     {'/', 0x35, 0},
      {29, 0x1B, kCtrl},     {'"', 0x28, kShift},     {'m', 0x32, 0},
  };
  for (const auto& c : cases) {
    ScriptedPlatform platform;
    platform.type(std::string(1, static_cast<char>(c.character)));
    // Typed keys are handed out by a wait, so polling without one would find nothing.
    platform.wait_event(std::nullopt);
    const auto events = drain(platform);
    const KeyEvent press{true, c.scan_code, c.character, c.modifiers};
    const KeyEvent release{false, c.scan_code, c.character, c.modifiers};
    EXPECT_EQ(events, (std::vector<KeyEvent>{press, release})) << int{c.character};
  }
}

TEST(ScriptedPlatformTest, RecordsPrinterJobsAndBells) {
  ScriptedPlatform platform;
  platform.printer_begin();
  platform.printer_write('A');
  platform.printer_end();
  platform.printer_begin();
  platform.printer_write('B');
  platform.bell();
  EXPECT_EQ(platform.printer_output(), "AB");
  // Jobs are counted when they begin, so the second counts though it isn't ended. The output of
  // both runs together.
  EXPECT_EQ(platform.printer_jobs(), 2);
  EXPECT_EQ(platform.bells(), 1);
}

TEST(ScriptedPlatformTest, ShowsTheLastViewAsBytesAndAsText) {
  ScriptedPlatform platform;
  CellGrid cells{};
  cells[0][0].character = 'O';
  cells[0][1].character = 'k';
  // Grid indexes count from 0, so this is row 3, column 5. The four cells before it hold code 0
  // and read as blanks.
  cells[2][4].character = 130;  // é
  platform.show(ScreenView{&cells, 3, 6, CursorShape::Overwrite});
  EXPECT_EQ(platform.row(1).size(), 80u);
  EXPECT_EQ(platform.trimmed_row(1), "Ok");
  EXPECT_EQ(platform.trimmed_row(3), "    \x82");
  EXPECT_EQ(platform.cell(3, 5).character, 130);
  // Row text keeps the code page byte 0x82, while the whole text is UTF-8, trimmed, with a line
  // break after each row, empty ones included.
  std::string expected = "Ok\n\n    é\n";
  for (int row = 4; row <= kScreenRows; ++row) expected += '\n';
  EXPECT_EQ(platform.text(), expected);
  EXPECT_EQ(platform.view().cursor_row, 3);
}

}  // namespace
}  // namespace pelimora::scripted
