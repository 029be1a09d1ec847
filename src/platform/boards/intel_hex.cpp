/*
 * Turns Intel HEX text into a flash image, line by line, and throws HexError at the first line
 * that breaks a rule. record_bytes decodes a line's digits; read_intel_hex then checks length and
 * checksum before it looks at the type, so the cases can rely on count data bytes being there. The
 * base address carries over from record to record, so their order matters.
 */
#include "platform/boards/intel_hex.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/translation/translate.hpp"

namespace pelimora::boards {
namespace {

std::string hex_digits(std::size_t value, std::size_t width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The loop runs at least once, so 0 gives a digit too. The width is a minimum: with a width of
  // 4, 0x7E becomes "007E" and 0x12345 keeps its five digits.
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// The bytes of one record's line, after its ':'.
std::vector<std::uint8_t> record_bytes(std::string_view digits, std::size_t line) {
  if (digits.size() % 2 != 0) throw HexError(line, _("an odd number of hex digits"));
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto high = hex_digit(digits[i]);
    const auto low = hex_digit(digits[i + 1]);
    if (!high || !low) throw HexError(line, _("a character that is not a hex digit"));
    bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

}  // namespace

std::string hex_address(std::size_t address) {
  return "0x" + hex_digits(address, 4);
}

HexError::HexError(std::size_t line_number, const std::string& why)
    : std::runtime_error(translation::fill(_("line %s: %s"), {std::to_string(line_number), why})),
      line(line_number) {}

FlashImage read_intel_hex(std::string_view text, std::size_t limit) {
  FlashImage image;
  // Marks the addresses that a record has written. The image alone cannot tell, since 0xFF may be
  // real data as well as a gap; both vectors are resized together.
  std::vector<bool> given;
  std::size_t base = 0;  // from the extended address records
  std::size_t line = 0;
  bool ended = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view record = text.substr(0, end);
    // Without a newline the rest of the text is the last line, and removing all of it ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line;
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    if (record.empty()) continue;
    if (ended) throw HexError(line, _("a record after the end record"));
    if (record.front() != ':') throw HexError(line, _("a line that does not start with ':'"));
    const std::vector<std::uint8_t> bytes = record_bytes(record.substr(1), line);
    // Count, address (2), type, data, checksum.
    if (bytes.size() < 5 || bytes.size() != 5u + bytes[0]) {
      throw HexError(line, _("a record whose length is not its byte count's"));
    }
    std::uint8_t sum = 0;
    // The sum wraps at 256, and the checksum byte brings it to 0: ":00000001FF" adds up to 0x100,
    // which leaves 0.
    for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) throw HexError(line, _("a bad checksum"));
    const std::size_t count = bytes[0];
    const std::size_t offset = std::size_t{bytes[1]} << 8 | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::uint8_t* data = bytes.data() + 4;
    switch (type) {
      case 0x00:
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t address = base + offset + i;
          // Checked before the image grows, so a wild address cannot make it allocate more than
          // limit bytes.
          if (address >= limit) {
            throw HexError(
                line,
                translation::fill(
                    _("the address %s is outside the flash that a program may use (below %s)"),
                    {hex_address(address), hex_address(limit)}));
          }
          if (address >= image.bytes.size()) {
            // Records may come in any address order: a later one fills the gap that an earlier,
            // higher one left as 0xFF.
            image.bytes.resize(address + 1, 0xFF);
            given.resize(address + 1, false);
          }
          if (given[address])
            throw HexError(
                line, translation::fill(_("the address %s given twice"), {hex_address(address)}));
          given[address] = true;
          image.bytes[address] = data[i];
        }
        break;
      case 0x01:
        if (count != 0) throw HexError(line, _("an end record with data"));
        ended = true;
        break;
      case 0x02:
      case 0x04:
        if (count != 2) throw HexError(line, _("an extended address record without two bytes"));
        // The new base replaces the old one and holds until the next such record. The data 0x1000
        // in a type 02 record and 0x0001 in a type 04 record both give 0x10000.
        base = (std::size_t{data[0]} << 8 | data[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05:
        // Start addresses: an AVR always starts at its reset vector.
        break;
      default:
        throw HexError(line,
                       translation::fill(_("an unknown record type %s"), {hex_digits(type, 2)}));
    }
  }
  if (!ended)
    throw HexError(std::max<std::size_t>(line, 1), _("no end record: the file is cut short"));
  return image;
}

}  // namespace pelimora::boards
