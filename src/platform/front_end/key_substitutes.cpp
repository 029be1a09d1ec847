#include "platform/front_end/key_substitutes.hpp"

#include <cstddef>
#include <cstdint>

#include "console/key_codes.hpp"

namespace pelimora::front_end {
namespace {

struct Substitute {
  std::uint16_t letter_scan_code;
  std::uint16_t stands_for;
};

// Row i belongs to held_[i], so both arrays need the same length.
constexpr std::array<Substitute, 3> kSubstitutes = {{
    {0x19, scan::kNumLock},      // P
    {0x12, scan::kPrintScreen},  // E
    {0x30, scan::kBreak},        // B
}};

}  // namespace

KeyEvent KeySubstitutes::apply(const KeyEvent& event) {
  const bool alt_only = (event.modifiers & kAlt) != 0 && (event.modifiers & kCtrl) == 0;
  for (std::size_t i = 0; i < kSubstitutes.size(); ++i) {
    if (event.scan_code != kSubstitutes[i].letter_scan_code) continue;
    // A press is judged by its modifiers, a release by the flag alone: P let go after Alt still
    // releases Num Lock.
    if (event.pressed ? !alt_only : !held_[i]) return event;
    held_[i] = event.pressed;
    return {event.pressed, kSubstitutes[i].stands_for, 0, kCtrl};
  }
  return event;
}

}  // namespace pelimora::front_end
