#pragma once
// The LED module's firmware as the Intel HEX text that the build made, built into the program
// that flashes it (the web page's serial module).

#include <string_view>

namespace pelimora::firmware {

std::string_view led_firmware_hex();

}  // namespace pelimora::firmware
