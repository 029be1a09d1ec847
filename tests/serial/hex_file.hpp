#pragma once
// Intel HEX files that a test makes: bytes from an address, written as avr-objcopy writes them
// (sixteen bytes a record), in a file of their own that goes with the object.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelimora::serial_test {

inline std::string intel_hex(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  char text[16];
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    const std::size_t count = std::min<std::size_t>(16, bytes.size() - at);
    const std::size_t where = address + at;
    auto sum = static_cast<std::uint8_t>(count + (where >> 8) + (where & 0xFF));
    std::snprintf(text, sizeof text, ":%02zX%04zX00", count, where & 0xFFFF);
    hex += text;
    for (std::size_t i = at; i < at + count; ++i) {
      sum = static_cast<std::uint8_t>(sum + bytes[i]);
      std::snprintf(text, sizeof text, "%02X", bytes[i]);
      hex += text;
    }
    std::snprintf(text, sizeof text, "%02X\n", static_cast<std::uint8_t>(-sum));
    hex += text;
  }
  return hex + ":00000001FF\n";
}

class HexFile {
 public:
  HexFile(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    // A name of its own: the cases run side by side, and a case may make several.
    static std::atomic<int> made{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("pelimora-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".hex"))
                .string();
    std::ofstream(path_) << intel_hex(address, bytes);
  }
  ~HexFile() { std::remove(path_.c_str()); }
  HexFile(const HexFile&) = delete;
  HexFile& operator=(const HexFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pelimora::serial_test
