#pragma once
// Which processes hold a device open, found from /proc/PID/fd as fuser finds them: for a message
// that names the program in the way, not only "busy".

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelimora::leds {

struct DeviceHolder {
  pid_t pid;
  std::string name;  // its command name, from /proc/PID/comm
};

// The processes but this one that have `path`'s device open, among those whose descriptors this
// user may see; none when the device cannot be looked at.
std::vector<DeviceHolder> device_holders(const std::string& path);

// "minicom (process 812)", several joined with ", ".
std::string holders_text(const std::vector<DeviceHolder>& holders);

}  // namespace pelimora::leds
