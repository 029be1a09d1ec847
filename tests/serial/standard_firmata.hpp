#pragma once
// StandardFirmata as the test set-up fetched it (PELIMORA_STANDARD_FIRMATA_HEX), and the set-up's
// words when it could not (PELIMORA_STANDARD_FIRMATA_MISSING), from CMake.

#include <fstream>
#include <sstream>
#include <string>

namespace pelimora::serial_test {

// Why the firmware is not there (the set-up's words), or nothing.
inline std::string missing_standard_firmata() {
  if (std::ifstream(PELIMORA_STANDARD_FIRMATA_HEX)) return {};
  std::ifstream why(PELIMORA_STANDARD_FIRMATA_MISSING);
  std::stringstream text;
  text << why.rdbuf();
  return text.str().empty() ? std::string(PELIMORA_STANDARD_FIRMATA_HEX) + " is missing"
                            : text.str();
}

}  // namespace pelimora::serial_test
