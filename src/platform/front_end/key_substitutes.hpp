#pragma once
// Keys that stand in for those terminals seldom send: Alt+P is the pause key (Ctrl+Num Lock),
// Alt+E the printer echo key (Ctrl+Print Screen) and Alt+B the break key (Ctrl+Break). Every
// front end passes its key events through them.

#include <array>

#include "console/platform.hpp"

namespace pelimora::front_end {

class KeySubstitutes {
 public:
  // The event, or the key it stands for. A key that went down as a stand-in comes up as one too,
  // whatever the modifiers then, so that letting go of the P does not end the pause it began.
  KeyEvent apply(const KeyEvent& event);

 private:
  std::array<bool, 3> held_{};
};

}  // namespace pelimora::front_end
