/*
 * Checks the translation of a browser key into the PC key event the console takes. The physical
 * place of the key picks the scan code, while the character comes from the layout and is turned
 * into its code page 437 byte, a control code or 0, depending on the modifiers held. A key without
 * a PC counterpart yields no event, and a character outside the code page is reported through a
 * flag beside the event.
 */
#include "platform/web/browser_keys.hpp"

#include <gtest/gtest.h>

#include "console/key_codes.hpp"

namespace pelimora::web {
namespace {

struct Case {
  const char* what;
  BrowserKey key;
  std::optional<KeyEvent> expected;
};

TEST(BrowserKeys, ThePhysicalKeyGivesTheScanCodeAndTheLayoutTheCharacter) {
  // Ctrl keeps the low five bits of the letter: Q is 81, and 81 - 64 = 17. On AZERTY the KeyQ
  // place types a, so Ctrl there gives 1 although the scan code stays 0x10. The keypad's Enter is
  // told from the main one by the E0 prefix in its scan code.
  const Case cases[] = {
      {"AZERTY's A key is the Q place", {true, "KeyQ", U'a', 0}, KeyEvent{true, 0x10, 'a', 0}},
      {"AZERTY's 2 key types é", {true, "Digit2", U'é', 0}, KeyEvent{true, 0x03, 130, 0}},
      {"AZERTY's Shift+1 types 1",
       {true, "Digit1", U'1', kShift},
       KeyEvent{true, 0x02, '1', kShift}},
      {"the ISO key beside Shift", {true, "IntlBackslash", U'<', 0}, KeyEvent{true, 0x56, '<', 0}},
      {"Ctrl goes by the layout's letter",
       {true, "KeyQ", U'a', kCtrl},
       KeyEvent{true, 0x10, 1, kCtrl}},
      {"Ctrl+Shift too",
       {true, "KeyA", U'Q', kCtrl | kShift},
       KeyEvent{true, 0x1E, 17, kCtrl | kShift}},
      {"Ctrl+[ is Escape's code",
       {true, "BracketLeft", U'[', kCtrl},
       KeyEvent{true, 0x1A, 27, kCtrl}},
      {"Ctrl with a key that has no control code",
       {true, "Digit1", U'1', kCtrl},
       KeyEvent{true, 0x02, 0, kCtrl}},
      {"Alt types no character", {true, "KeyX", U'x', kAlt}, KeyEvent{true, 0x2D, 0, kAlt}},
      {"Enter", {true, "Enter", 0, 0}, KeyEvent{true, scan::kEnter, 13, 0}},
      {"Ctrl+Enter is line feed",
       {true, "Enter", 0, kCtrl},
       KeyEvent{true, scan::kEnter, 10, kCtrl}},
      {"the keypad's Enter", {true, "NumpadEnter", 0, 0}, KeyEvent{true, 0xE01C, 13, 0}},
      {"Enter comes up", {false, "Enter", 0, 0}, KeyEvent{false, scan::kEnter, 13, 0}},
      {"Ctrl+Backspace",
       {true, "Backspace", 0, kCtrl},
       KeyEvent{true, scan::kBackspace, 127, kCtrl}},
      {"Shift+Tab types nothing", {true, "Tab", 0, kShift}, KeyEvent{true, scan::kTab, 0, kShift}},
      {"keypad 4 with Num Lock", {true, "Numpad4", U'4', 0}, KeyEvent{true, 0x4B, '4', 0}},
      {"keypad 4 without it", {true, "Numpad4", 0, 0}, KeyEvent{true, 0x4B, 0, 0}},
      {"the cursor key", {true, "ArrowLeft", 0, 0}, KeyEvent{true, scan::kLeft, 0, 0}},
      {"Shift alone goes down",
       {true, "ShiftLeft", 0, kShift},
       KeyEvent{true, scan::kLeftShift, 0, kShift}},
      {"and comes up", {false, "ShiftLeft", 0, 0}, KeyEvent{false, scan::kLeftShift, 0, 0}},
      {"a letter comes up", {false, "KeyA", U'a', 0}, KeyEvent{false, 0x1E, 'a', 0}},
      {"Pause", {true, "Pause", 0, 0}, KeyEvent{true, scan::kPause, 0, 0}},
      {"Ctrl+Pause is Break", {true, "Pause", 0, kCtrl}, KeyEvent{true, scan::kBreak, 0, kCtrl}},
      {"a media key has no PC key", {true, "MediaPlayPause", 0, 0}, std::nullopt},
      {"nor has an empty code", {true, "", U'a', 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = key_event_of(c.key);
    // Just the event is compared here; a key with no PC counterpart must come back empty.
    EXPECT_EQ(got ? std::optional(got->event) : std::nullopt, c.expected) << c.what;
    EXPECT_FALSE(got && got->untypable) << c.what;
  }
}

TEST(BrowserKeys, ACharacterBeyondTheCodePageIsUntypableWhenItGoesDown) {
  const auto down = key_event_of({true, "KeyE", U'€', 0});
  ASSERT_TRUE(down);
  EXPECT_TRUE(down->untypable);
  // The release is still reported but not flagged, so a reaction to the flag happens once per
  // keystroke.
  const auto up = key_event_of({false, "KeyE", U'€', 0});
  ASSERT_TRUE(up);
  EXPECT_FALSE(up->untypable);
}

}  // namespace
}  // namespace pelimora::web
