/*
 * Maps each parallel port's I/O base address to its device path from the parport driver's folders,
 * passing over without an error a folder whose name or address does not fit.
 */
#include "platform/leds/parport_discovery.hpp"

#include <filesystem>
#include <fstream>
#include <limits>

namespace pelimora::leds {
namespace {

// At least one digit must follow the prefix: parport0 passes, parport and parport0x do not.
bool is_port_directory(const std::string& name) {
  constexpr std::string_view prefix = "parport";
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

}  // namespace

std::map<std::uint16_t, std::string> find_parallel_ports(const std::string& proc_dir,
                                                         const std::string& dev_dir) {
  std::map<std::uint16_t, std::string> ports;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!is_port_directory(name)) continue;
    // "888\t-1": the base address, then the ECP registers' address.
    std::ifstream base_file(entry.path() / "base-addr");
    unsigned long base = 0;
    // Only the first number is read. 65536 would become key 0 when cut to 16 bits, so larger
    // values are skipped.
    if (!(base_file >> base) || base > std::numeric_limits<std::uint16_t>::max()) continue;
    ports.emplace(static_cast<std::uint16_t>(base), dev_dir + "/" + name);
  }
  return ports;
}

}  // namespace pelimora::leds
