/*
 * Checks the lookup from a USB HID usage number to a PC scan code from two sides. Hand-picked
 * pairs go through pc_scan_code(), then the whole table from usage_scan_codes() is walked for
 * zeros and shared codes.
 */
#include "platform/pixels/pc_scan_codes.hpp"

#include <gtest/gtest.h>

#include <map>

#include "console/key_codes.hpp"

namespace pelimora::pixels {
namespace {

// A usage stands for a position, not a letter: 0x04 gives 0x1E whether the key types A or Q.
// Several pairs differ by the 0xE0 prefix alone, such as cursor left (0xE04B) and keypad 4 (0x4B).
TEST(PcScanCodesTest, KeysThatAreEasyToGetWrong) {
  const struct {
    const char* key;
    std::uint32_t usage;
    // 0 where the usage has no scan code.
    std::uint16_t scan_code;
  } cases[] = {
      {"A (AZERTY's Q)", 0x04, 0x1E},
      {"Q (AZERTY's A)", 0x14, 0x10},
      {"M", 0x10, 0x32},
      {"0", 0x27, 0x0B},
      {"cursor left", 0x50, 0xE04B},
      {"keypad 4", 0x5C, 0x4B},
      {"Home", 0x4A, 0xE047},
      {"keypad 7", 0x5F, 0x47},
      {"Delete", 0x4C, 0xE053},
      {"keypad .", 0x63, 0x53},
      {"Insert", 0x49, 0xE052},
      {"keypad 0", 0x62, 0x52},
      {"keypad Enter", 0x58, 0xE01C},
      {"Enter", 0x28, 0x1C},
      {"keypad /", 0x54, 0xE035},
      {"/", 0x38, 0x35},
      {"keypad *", 0x55, 0x37},
      {"right Ctrl", 0xE4, scan::kRightCtrl},
      {"left Ctrl", 0xE0, 0x1D},
      {"right Alt (AltGr)", 0xE6, 0xE038},
      {"left Alt", 0xE2, 0x38},
      {"right Shift", 0xE5, 0x36},
      {"Print Screen", 0x46, scan::kPrintScreen},
      {"Pause", 0x48, scan::kPause},
      {"Num Lock", 0x53, scan::kNumLock},
      {"Scroll Lock", 0x47, 0x46},
      {"the ISO key beside left Shift", 0x64, 0x56},
      {"F10", 0x43, 0x44},
      {"F11", 0x44, 0x57},
      {"F12", 0x45, 0x58},
      {"` (AZERTY's ²)", 0x35, 0x29},
      {"no such key", 0x01, 0},
      {"volume up", 0x80, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pc_scan_code(c.usage), c.scan_code) << c.key;
}

TEST(PcScanCodesTest, NoTwoKeysShareAScanCode) {
  std::map<std::uint16_t, std::uint16_t> usage_of;
  for (const auto& [usage, scan_code] : usage_scan_codes()) {
    // 0 is the lookup's answer for an unknown key, so no entry may hold it.
    EXPECT_NE(scan_code, 0) << usage;
    // try_emplace keeps the earlier usage when the code is taken, so the exception below needs
    // 0x31 listed before 0x32.
    const auto [at, fresh] = usage_of.try_emplace(scan_code, usage);
    // The one exception: the US \ key and ISO's key left of Enter are one position.
    if (!fresh && !(at->second == 0x31 && usage == 0x32)) {
      ADD_FAILURE() << "usages " << at->second << " and " << usage << " give " << scan_code;
    }
  }
}

}  // namespace
}  // namespace pelimora::pixels
