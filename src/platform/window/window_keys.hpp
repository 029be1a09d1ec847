#pragma once
// Key events from a window's SDL events. The physical key comes from the scancode, so it does
// not depend on the layout; the character from the text event that SDL sends right after the
// key's, so it is the one the user's layout (dead keys included) gives. A key whose text has no
// code page 437 code is dropped, to be answered with the bell.

#include <SDL2/SDL_events.h>

#include <optional>
#include <vector>

#include "console/platform.hpp"
#include "platform/front_end/key_substitutes.hpp"

namespace pelimora::window {

struct WindowKeyInput {
  std::vector<KeyEvent> keys;
  int untypable = 0;  // characters dropped: one bell each
};

class WindowKeys {
 public:
  // Takes a key-down, key-up or text event; others change nothing.
  void take(const SDL_Event& event, WindowKeyInput& out);
  // Every event queued so far has been taken: a key down that no text followed types nothing
  // more than it has.
  void settle(WindowKeyInput& out);

 private:
  struct Pending {
    KeyEvent event;
    bool takes_text = true;  // false: its character is decided (Ctrl, Alt), text is ignored
    bool alt_gr = false;     // the right Alt is down: text typed with it is AltGr's
  };
  void key_down(const SDL_KeyboardEvent& key, WindowKeyInput& out);
  void text(const char* utf8, WindowKeyInput& out);
  void emit(const KeyEvent& event, WindowKeyInput& out);

  std::optional<Pending> pending_;
  front_end::KeySubstitutes substitutes_;
};

}  // namespace pelimora::window
