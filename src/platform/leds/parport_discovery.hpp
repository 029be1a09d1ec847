#pragma once
// Which /dev/parportN sits at which I/O base address, as the kernel's parport driver tells.

#include <cstdint>
#include <map>
#include <string>

namespace pelimora::leds {

inline constexpr const char* kParportProcDir = "/proc/sys/dev/parport";

// Base address -> device path ("/dev/parport0"), for every parportN directory under proc_dir
// whose base-addr file can be read. An absent proc_dir (no parport driver loaded) gives none.
std::map<std::uint16_t, std::string> find_parallel_ports(const std::string& proc_dir,
                                                         const std::string& dev_dir);

}  // namespace pelimora::leds
