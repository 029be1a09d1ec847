#pragma once
// One open Linux parallel-port device (/dev/parportN): claimed once, then one data-register
// write per LED byte. Closing releases the claim; the port keeps the last byte written.

#include <cstdint>
#include <string>

namespace pelimora::leds {

class PpdevPort {
 public:
  // Opens the device; throws SetupError naming it (and the group that grants access).
  explicit PpdevPort(std::string path);
  ~PpdevPort();
  PpdevPort(PpdevPort&& other) noexcept;
  PpdevPort& operator=(PpdevPort&&) = delete;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // Takes the port for this program; returns the reason when it cannot.
  [[nodiscard]] std::string claim();
  bool claimed() const { return claimed_; }
  // Writes the data register of a claimed port; throws DeviceError when the device fails.
  void write(std::uint8_t value);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_;
  bool claimed_ = false;
};

}  // namespace pelimora::leds
