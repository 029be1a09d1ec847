#pragma once
// Messages for a device that cannot be opened, naming what would grant access.

#include <string>

namespace pelimora::leds {

// "cannot open /dev/parport0: Permission denied; ..." for an open() that failed with `error`.
// For a permission problem it names the group that owns the device, which grants access.
std::string open_failure(const std::string& path, int error);

}  // namespace pelimora::leds
