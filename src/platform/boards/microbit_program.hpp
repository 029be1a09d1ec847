#pragma once
// What pelimora runs on a micro:bit with MicroPython (v1.9.2 and on): the program sent through
// the raw REPL, and the bytes of an LED value on the line.
//
// The display shows the byte bit 7 first, left to right, as the screen's board does: the high
// nibble on the second row, the low nibble on the fourth, the fifth column and the other rows
// dark. Each nibble travels in a byte of its own, 0x40 | high nibble then 0x60 | low nibble,
// which never is 0x03 (Ctrl+C) nor any other control character, and which the program takes
// apart without any state: a lost byte spoils one row until the next value. The program answers
// each low nibble with '!'.

#include <array>
#include <cstdint>
#include <string>

namespace pelimora::boards {

inline constexpr char kMicrobitReady[] = "pelimora\r\n";
inline constexpr std::uint8_t kMicrobitAck = '!';

// The program's text, with Unix line ends; with `pins`, the edge pins P0, P1, P2, P8, P12, P13,
// P14 and P16 follow LEDs 0 to 7.
std::string microbit_program(bool pins);

// What leaving runs, in the raw REPL, before the soft reset that starts main.py again (which
// keeps the display and the pins as they were): the display dark and, with `pins`, the edge pins
// back to inputs.
std::string microbit_leaving_code(bool pins);

// The two bytes of an LED value.
std::array<std::uint8_t, 2> microbit_led_bytes(std::uint8_t value);

}  // namespace pelimora::boards
