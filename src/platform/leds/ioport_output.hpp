#pragma once
// LED bytes straight to the x86 I/O port that each write names, with ioperm rights taken for the
// two parallel-port addresses only, and root given up right after.

#include <string>

#include "platform/leds/led_output.hpp"

namespace pelimora::leds {

inline constexpr std::uint16_t kFirstParallelPort = 888;   // 0x378
inline constexpr std::uint16_t kSecondParallelPort = 956;  // 0x3BC

class IoportOutput final : public LedOutput {
 public:
  // Takes the rights, then gives up root; throws SetupError saying what to do.
  IoportOutput();
  void write(std::uint16_t port, std::uint8_t value) override;
  std::string description() const override { return description_; }

 private:
  std::string description_;
};

}  // namespace pelimora::leds
