// Drives one LED output the way the program does, for the tests inside the virtual machine:
//   led_writer MODE PORT    opens MODE (a --leds value), then writes each byte read from
//                           standard input (one decimal number a line) to PORT, answering
//                           "wrote N" after each; ends at the end of its input.
// A set-up error is printed with exit status 1. A device that fails during the run is told once
// and the bytes after it go nowhere, as the program goes on with the board.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/leds/led_output.hpp"

int main(int argc, char** argv) {
  using namespace pelimora::leds;
  if (argc != 3) {
    std::cerr << "usage: led_writer MODE PORT\n";
    return 2;
  }
  std::unique_ptr<LedOutput> output;
  try {
    output = open_led_output(argv[1]);
  } catch (const SetupError& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  std::cout << "using " << (output ? output->description() : "the board") << std::endl;
  const auto port = static_cast<std::uint16_t>(std::stoul(argv[2]));
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto value = static_cast<std::uint8_t>(std::stoul(line));
    if (output) {
      try {
        output->write(port, value);
      } catch (const DeviceError& error) {
        std::cout << "LED device failed: " << error.what() << std::endl;
        output.reset();
      }
    }
    std::cout << "wrote " << unsigned{value} << std::endl;
  }
  return 0;
}
