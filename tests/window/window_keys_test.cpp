/*
 * Feeds hand-built SDL events to WindowKeys and compares the key events and the count of untypable
 * characters that come out. Two helpers build the events: one a key press or release, the other
 * the text that SDL delivers separately from the key. Each row of the table is a short sequence of
 * such events, and the loop at the end plays it in order, settles the translator and checks both
 * results.
 */
#include "platform/window/window_keys.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "console/key_codes.hpp"

namespace pelimora::window {
namespace {

// Scancode and sym are given separately so that a case can set a physical place against the
// layout's meaning: SDL_SCANCODE_Q with 'a' is AZERTY's A key.
SDL_Event key(bool down, SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  // The modifiers belong to this one event and are not carried over from earlier ones. The Alt+P
  // case relies on it: its P release has none, yet must still come out as kScan NumLock with
  // kCtrl.
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event text(std::string_view utf8) {
  // Zeroing the event also supplies the terminator of the text, since the copy below takes only
  // the characters' bytes.
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The length is in UTF-8 bytes, two for é, and must stay below the size of SDL's fixed text
  // array, as nothing checks it here.
  std::memcpy(event.text.text, utf8.data(), utf8.size());
  return event;
}

TEST(WindowKeysTest, ThePhysicalKeyFromTheScancodeTheCharacterFromTheLayoutsText) {
  const struct {
    const char* name;
    std::vector<SDL_Event> events;
    // A press and its text make one key: in the first case three events give two keys, the press
    // with 'a' and the release with character 0.
    std::vector<KeyEvent> keys;
    // Rows that leave this out expect none; the € row expects 1, with only the release left in its
    // keys.
    int untypable = 0;
  } cases[] = {
      {"AZERTY: the key right of Tab types a",
       {key(true, SDL_SCANCODE_Q, 'a'), text("a"), key(false, SDL_SCANCODE_Q, 'a')},
       {{true, 0x10, 'a', 0}, {false, 0x10, 0, 0}}},
      {"AZERTY: Shift with the key of & types 1",
       {key(true, SDL_SCANCODE_1, '&', KMOD_LSHIFT), text("1")},
       {{true, 0x02, '1', kShift}}},
      {"é is code 130", {key(true, SDL_SCANCODE_2, 0xE9), text("é")}, {{true, 0x03, 130, 0}}},
      {"a dead key types nothing; the next key types the composed ê (136)",
       {key(true, SDL_SCANCODE_LEFTBRACKET, 0), key(false, SDL_SCANCODE_LEFTBRACKET, 0),
        key(true, SDL_SCANCODE_E, 'e'), text("ê")},
       {{true, 0x1A, 0, 0}, {false, 0x1A, 0, 0}, {true, 0x12, 136, 0}}},
      {"a character without a code page 437 code drops its key, with one bell",
       {key(true, SDL_SCANCODE_E, 'e', KMOD_RALT), text("€"), key(false, SDL_SCANCODE_E, 'e')},
       {{false, 0x12, 0, 0}},
       1},
      {"AltGr types the layout's character, not an Alt combination",
       {key(true, SDL_SCANCODE_0, 0xE0, KMOD_RALT), text("@")},
       {{true, 0x0B, '@', 0}}},
      {"Ctrl goes by the key as the layout names it: AZERTY's A key gives 1",
       {key(true, SDL_SCANCODE_Q, 'a', KMOD_LCTRL), text("a")},
       {{true, 0x10, 1, kCtrl}}},
      {"Alt combinations have no character",
       {key(true, SDL_SCANCODE_X, 'x', KMOD_LALT), text("x")},
       {{true, 0x2D, 0, kAlt}}},
      {"Enter, Backspace, Tab and Escape send no text: their characters are the PC's",
       {key(true, SDL_SCANCODE_RETURN, SDLK_RETURN), key(true, SDL_SCANCODE_KP_ENTER, 0),
        key(true, SDL_SCANCODE_BACKSPACE, 0, KMOD_LCTRL), key(true, SDL_SCANCODE_TAB, 0),
        key(true, SDL_SCANCODE_ESCAPE, 0)},
       {{true, scan::kEnter, 13, 0},
        {true, 0xE01C, 13, 0},
        {true, scan::kBackspace, 127, kCtrl},
        {true, scan::kTab, 9, 0},
        {true, scan::kEscape, 27, 0}}},
      {"a modifier alone is a key of its own, press and release",
       {key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
        key(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)},
       {{true, scan::kLeftShift, 0, kShift}, {false, scan::kLeftShift, 0, 0}}},
      {"the cursor keys and the keypad's are told apart",
       {key(true, SDL_SCANCODE_LEFT, 0), key(true, SDL_SCANCODE_KP_4, 0), text("4")},
       {{true, scan::kLeft, 0, 0}, {true, 0x4B, '4', 0}}},
      {"Pause, and Ctrl+Pause the break key",
       {key(true, SDL_SCANCODE_PAUSE, 0), key(true, SDL_SCANCODE_PAUSE, 0, KMOD_RCTRL)},
       {{true, scan::kPause, 0, 0}, {true, scan::kBreak, 0, kCtrl}}},
      {"Ctrl+Print Screen",
       {key(true, SDL_SCANCODE_PRINTSCREEN, 0, KMOD_LCTRL)},
       {{true, scan::kPrintScreen, 0, kCtrl}}},
      {"Alt+P stands for the pause key, and so does its release whatever the modifiers then",
       {key(true, SDL_SCANCODE_P, 'p', KMOD_LALT), text("p"), key(false, SDL_SCANCODE_LALT, 0),
        key(false, SDL_SCANCODE_P, 'p')},
       {{true, scan::kNumLock, 0, kCtrl},
        {false, scan::kLeftAlt, 0, 0},
        {false, scan::kNumLock, 0, kCtrl}}},
      {"text without a key (an input method's) types each of its characters",
       {text("ab")},
       {{true, 0x1E, 'a', 0}, {true, 0x30, 'b', 0}}},
      {"a key the PC does not have gives nothing",
       {key(true, SDL_SCANCODE_VOLUMEUP, 0), key(false, SDL_SCANCODE_VOLUMEUP, 0)},
       {}},
  };
  for (const auto& c : cases) {
    // A new translator for each case, so that no held key or pending press reaches the next one.
    WindowKeys keys;
    WindowKeyInput out;
    for (const SDL_Event& event : c.events) keys.take(event, out);
    // Some cases end on a press with no event after it, such as Ctrl+Pause, so the results are
    // compared only after this call.
    keys.settle(out);
    EXPECT_EQ(out.keys, c.keys) << c.name;
    EXPECT_EQ(out.untypable, c.untypable) << c.name;
  }
}

}  // namespace
}  // namespace pelimora::window
