#include "platform/boards/microbit_program.hpp"

namespace pelimora::boards {

// Short, as the raw REPL takes it slowly and the board has 16 KB of RAM. x runs over the four
// columns, bit 3 - x of the nibble; h is 0 for the high nibble, 2 for the low one.
std::string microbit_program(bool pins) {
  std::string program =
      "from microbit import *\n"
      "display.clear()\n";
  if (pins) program += "P=(pin0,pin1,pin2,pin8,pin12,pin13,pin14,pin16)\n";
  program +=
      "uart.write('pelimora\\r\\n')\n"
      "while 1:\n"
      " b=uart.read(1)\n"
      " if b:\n"
      "  c=b[0]\n"
      "  if c>>4 in(4,6):\n"
      "   h=c>>4&2\n"
      "   for x in range(4):\n"
      "    v=c>>3-x&1\n"
      "    display.set_pixel(x,1+h,9*v)\n";
  if (pins) program += "    P[7-x-2*h].write_digital(v)\n";
  program += "   if h:uart.write('!')\n";
  return program;
}

std::string microbit_leaving_code(bool pins) {
  std::string code =
      "from microbit import *\n"
      "display.clear()\n";
  if (pins) code += "for p in(pin0,pin1,pin2,pin8,pin12,pin13,pin14,pin16):p.read_digital()\n";
  return code;
}

std::array<std::uint8_t, 2> microbit_led_bytes(std::uint8_t value) {
  return {static_cast<std::uint8_t>(0x40 | value >> 4),
          static_cast<std::uint8_t>(0x60 | (value & 0x0F))};
}

}  // namespace pelimora::boards
