/*
 * Feeds hand-built key events straight into a Keyboard and compares what comes out of it. What a
 * press types goes in through receive and comes out of take as a character, an extended code or a
 * break entry. Requests to pause or to toggle the echo bypass that queue and are collected by
 * calls of their own, while begin_pause and paused handle a pause in progress. The tests create
 * their own Keyboard, so no key or flag carries over from one to the next.
 */
#include "console/keyboard.hpp"

#include <gtest/gtest.h>

#include "console/key_codes.hpp"

namespace pelimora {
namespace {

// A character of 0 means that the key itself types nothing, as for F1 or the arrows; such a press
// is then judged by its scan code and modifiers.
KeyEvent press(std::uint16_t scan_code, std::uint8_t character = 0, std::uint8_t modifiers = 0) {
  return KeyEvent{true, scan_code, character, modifiers};
}

KeyEvent release(std::uint16_t scan_code, std::uint8_t character = 0, std::uint8_t modifiers = 0) {
  return KeyEvent{false, scan_code, character, modifiers};
}

KeyEntry character(std::uint8_t code) {
  return {KeyEntry::Kind::Character, code};
}
KeyEntry extended(std::uint8_t code) {
  return {KeyEntry::Kind::Extended, code};
}
const KeyEntry kBreakEntry{KeyEntry::Kind::Break, 0};

// Stops when take returns an empty optional, so the keyboard is empty afterwards and a second call
// would return no entries.
std::vector<KeyEntry> take_all(Keyboard& keyboard) {
  std::vector<KeyEntry> entries;
  while (const auto entry = keyboard.take()) entries.push_back(*entry);
  return entries;
}

TEST(KeyboardTest, EachPressGivesItsBufferEntry) {
  struct Case {
    const char* name;
    KeyEvent event;
    std::vector<KeyEntry> entries;
  };
  // Alt overrides the character: Alt+A carries 'a' but is expected as extended 30, its own scan
  // code 0x1E. That is no general rule, since Alt+1 has scan code 0x02 and gives 120. An empty
  // list means that the press leaves nothing to read.
  const Case cases[] = {
      {"letter", press(0x1E, 'a'), {character('a')}},
      {"Ctrl+A", press(0x1E, 1, kCtrl), {character(1)}},
      {"Enter", press(scan::kEnter, 13), {character(13)}},
      {"code page 437 letter", press(0, 130), {character(130)}},
      {"Alt+A", press(0x1E, 'a', kAlt), {extended(30)}},
      {"Alt+1", press(0x02, '1', kAlt), {extended(120)}},
      {"F1", press(scan::kF1), {extended(bios::kF1)}},
      {"Shift+F1", press(scan::kF1, 0, kShift), {extended(84)}},
      {"Alt+F10", press(scan::kF1 + 9, 0, kAlt), {extended(113)}},
      {"F12", press(scan::kF12), {extended(bios::kF12)}},
      {"Left", press(scan::kLeft), {extended(bios::kLeft)}},
      {"keypad 4 without Num Lock", press(0x4B), {extended(bios::kLeft)}},
      {"Ctrl+Left", press(scan::kLeft, 0, kCtrl), {extended(bios::kCtrlLeft)}},
      {"Ctrl+Page Up", press(scan::kPageUp, 0, kCtrl), {extended(bios::kCtrlPageUp)}},
      {"Shift+Tab", press(scan::kTab, 0, kShift), {extended(bios::kShiftTab)}},
      {"Del", press(scan::kDelete), {extended(bios::kDelete)}},
      {"Ins", press(scan::kInsert), {extended(bios::kInsert)}},
      {"Ctrl+Break", press(scan::kBreak, 0, kCtrl), {kBreakEntry}},
      {"Ctrl+Scroll Lock", press(scan::kScrollLock, 0, kCtrl), {kBreakEntry}},
      {"Shift alone", press(scan::kLeftShift, 0, kShift), {}},
      {"Right Alt alone", press(scan::kRightAlt, 0, kAlt), {}},
      {"Caps Lock", press(scan::kCapsLock), {}},
      {"Num Lock", press(scan::kNumLock), {}},
      {"Scroll Lock", press(scan::kScrollLock), {}},
      {"Print Screen", press(scan::kPrintScreen), {}},
      {"Ctrl+Num Lock", press(scan::kNumLock, 0, kCtrl), {}},
      {"Pause", press(scan::kPause), {}},
      {"Ctrl+Print Screen", press(scan::kPrintScreen, 0, kCtrl), {}},
  };
  for (const auto& c : cases) {
    Keyboard keyboard;
    // True even for Shift alone, which gives no entry: the result says that a key went down, not
    // that there is something to take.
    EXPECT_TRUE(keyboard.receive(c.event)) << c.name << ": every press counts for a wait";
    EXPECT_EQ(take_all(keyboard), c.entries) << c.name;
  }
}

// If releases counted, one stroke of Ctrl+Num Lock would ask for the pause twice.
TEST(KeyboardTest, ReleasesGiveNothingAndDoNotCount) {
  Keyboard keyboard;
  EXPECT_FALSE(keyboard.receive(release(0x1E, 'a')));
  EXPECT_FALSE(keyboard.receive(release(scan::kBreak, 0, kCtrl)));
  EXPECT_FALSE(keyboard.receive(release(scan::kNumLock, 0, kCtrl)));
  EXPECT_TRUE(keyboard.empty());
  EXPECT_FALSE(keyboard.take_pause_request());
}

TEST(KeyboardTest, PauseAndEchoKeysAreRecordedOutsideTheBuffer) {
  Keyboard keyboard;
  keyboard.receive(press(scan::kPause));
  EXPECT_TRUE(keyboard.take_pause_request());
  EXPECT_FALSE(keyboard.take_pause_request()) << "taken once";
  keyboard.receive(press(scan::kNumLock, 0, kCtrl));
  EXPECT_TRUE(keyboard.take_pause_request());

  keyboard.receive(press(scan::kPrintScreen, 0, kCtrl));
  EXPECT_TRUE(keyboard.take_echo_toggle());
  EXPECT_FALSE(keyboard.take_echo_toggle());
  // Both presses come before anyone looks: the first turns the flag on, the second turns it off
  // again.
  keyboard.receive(press(scan::kPrintScreen, 0, kCtrl));
  keyboard.receive(press(scan::kPrintScreen, 0, kCtrl));
  EXPECT_FALSE(keyboard.take_echo_toggle()) << "two toggles cancel out";
  EXPECT_TRUE(keyboard.empty());
}

TEST(KeyboardTest, APauseEndsAtTheFirstOrdinaryKeyWhichIsDropped) {
  Keyboard keyboard;
  keyboard.begin_pause();
  // Mixes presses and releases, because letting go of a Shift or Alt key must keep the pause as
  // well.
  const KeyEvent keeping[] = {
      press(scan::kInsert),       press(0x52),  // keypad Ins
      press(scan::kCapsLock),     press(scan::kNumLock),
      press(scan::kScrollLock),   press(scan::kLeftShift, 0, kShift),
      release(scan::kRightShift), press(scan::kLeftCtrl, 0, kCtrl),
      press(scan::kRightCtrl),    press(scan::kLeftAlt, 0, kAlt),
      release(scan::kRightAlt),   press(scan::kNumLock, 0, kCtrl),
      press(scan::kPause),
  };
  for (const auto& event : keeping) {
    keyboard.receive(event);
    EXPECT_TRUE(keyboard.paused()) << event.scan_code;
  }
  EXPECT_FALSE(keyboard.take_pause_request()) << "the pause key again changes nothing";
  keyboard.discard_all();  // the Ins presses went to the buffer as usual

  // The buffer was emptied just before, so finding it empty below proves that this A was dropped.
  keyboard.receive(press(0x1E, 'A', kShift));
  EXPECT_FALSE(keyboard.paused());
  keyboard.receive(release(0x1E, 'A', kShift));
  EXPECT_TRUE(keyboard.empty()) << "the key that ended the pause reaches no input";
}

// The last event is a press: Ctrl+Print Screen also ends the pause and is swallowed, so it records
// no echo toggle.
TEST(KeyboardTest, AReleaseOfAnOrdinaryKeyEndsAPause) {
  for (const auto& event : {release(0x1E, 'a'), release(scan::kEnter, 13), release(scan::kF1),
                            press(scan::kPrintScreen, 0, kCtrl)}) {
    Keyboard keyboard;
    keyboard.begin_pause();
    keyboard.receive(event);
    EXPECT_FALSE(keyboard.paused()) << event.scan_code;
    EXPECT_TRUE(keyboard.empty());
    EXPECT_FALSE(keyboard.take_echo_toggle());
  }
}

TEST(KeyboardTest, TenThousandPastedKeysAreKeptInOrder) {
  Keyboard keyboard;
  std::vector<KeyEntry> expected;
  // The letters repeat after 26 keys, so neighbours always differ and a lost or swapped key shows
  // in the comparison.
  for (int i = 0; i < 10'000; ++i) {
    const auto code = static_cast<std::uint8_t>('a' + i % 26);
    keyboard.receive(press(scan::for_character(code), code));
    keyboard.receive(release(scan::for_character(code), code));
    expected.push_back(character(code));
  }
  EXPECT_EQ(take_all(keyboard), expected);
}

}  // namespace
}  // namespace pelimora
