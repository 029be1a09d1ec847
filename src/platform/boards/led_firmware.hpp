#pragma once
// The LED module's firmware, built into the programs that flash it (firmware/ generates the
// definitions from the firmware's Intel HEX file), so that flashing needs no file.

#include <string_view>

namespace pelimora::boards {

// The firmware as Intel HEX text.
std::string_view led_firmware_hex();

}  // namespace pelimora::boards
