#pragma once
// Intel HEX, as avr-objcopy writes a program for an AVR's flash: data records, the end record,
// and the extended segment and linear address records. Read into the flash image that a boot
// loader is to write.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelimora::boards {

// A file that is not Intel HEX, or that writes where the image may not go; what() names the line.
struct HexError : std::runtime_error {
  HexError(std::size_t line, const std::string& why);
  std::size_t line;
};

// The bytes from address 0 up to the last one the file gives; 0xFF (erased flash) in the gaps.
struct FlashImage {
  std::vector<std::uint8_t> bytes;
};

// "0x7E00": an address as people who flash boards write it.
std::string hex_address(std::size_t address);

// Reads the records of `text` into an image of at most `limit` bytes; throws HexError on a bad
// record or checksum, a record type other than 00 to 05, an address at or past `limit`, a byte
// given twice, or a file without its end record.
FlashImage read_intel_hex(std::string_view text, std::size_t limit);

}  // namespace pelimora::boards
