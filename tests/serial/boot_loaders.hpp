#pragma once
// The boot loaders that Unos and Nanos come with, as the tests load them: the Uno's optiboot,
// built from Debian's source to fit its 512-byte boot section, and the older Nanos' ATmegaBOOT
// from Debian's arduino-core-avr (PELIMORA_OPTIBOOT_HEX and PELIMORA_BOOT_LOADERS, from CMake).

#include <cstdint>
#include <ostream>
#include <string>

#include "simulated_board.hpp"

namespace pelimora::serial_test {

struct BootLoader {
  const char* name;
  const char* hex;
  std::uint32_t baud;
  std::uint32_t boot_section_bytes;  // the fuses that the boards come with
  std::int64_t listening_after_ms;   // after a reset: its blinks of D13 are over
};

inline constexpr BootLoader kOptiboot{"optiboot", PELIMORA_OPTIBOOT_HEX, 115'200, 512, 400};
inline constexpr BootLoader kAtmegaBoot{
    "ATmegaBOOT", PELIMORA_BOOT_LOADERS "/atmega/ATmegaBOOT_168_atmega328.hex", 57'600, 2048, 200};
inline constexpr BootLoader kBootLoaders[] = {kOptiboot, kAtmegaBoot};

// Debian's prebuilt optiboot: 20 of its bytes lie past the end of the flash.
inline constexpr const char* kPrebuiltOptiboot =
    PELIMORA_BOOT_LOADERS "/optiboot/optiboot_atmega328.hex";

// For the tests' names and messages.
inline void PrintTo(const BootLoader& boot_loader, std::ostream* out) {
  *out << boot_loader.name;
}

// The flash of a board with this boot loader and the firmware (empty: erased).
inline BoardFlash flash_of(const BootLoader& boot_loader, const std::string& firmware_hex) {
  return {boot_loader.hex, firmware_hex, boot_loader.baud, boot_loader.boot_section_bytes};
}

// What a test says when it skips for want of a boot loader.
inline std::string missing(const BootLoader& boot_loader) {
  return std::string(boot_loader.hex) + " is missing (arduino-core-avr, gcc-avr)";
}

}  // namespace pelimora::serial_test
