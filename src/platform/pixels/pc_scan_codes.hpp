#pragma once
// The PC set-1 scan code of a physical key named by its USB HID usage (keyboard page). SDL's
// scancodes are these usages, so a window identifies keys the same on every layout: the key
// right of Tab is 0x10 whether it types Q or A.

#include <cstdint>
#include <span>

namespace pelimora::pixels {

struct UsageScanCode {
  std::uint16_t usage;
  std::uint16_t scan_code;  // E0 keys carry 0xE0 in the high byte; the Pause key is 0xE11D
};

// Every key that has a PC scan code, in usage order.
std::span<const UsageScanCode> usage_scan_codes();

// The scan code of a usage; 0 for a key the PC keyboard does not have.
std::uint16_t pc_scan_code(std::uint32_t usage);

}  // namespace pelimora::pixels
