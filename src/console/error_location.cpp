#include "console/error_location.hpp"

#include <cstdint>
#include <string_view>

namespace pelimora {
namespace {

// The file's own name, so that the location does not depend on where the tree was built.
std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a, folded to 16 bits.
std::uint16_t hash16(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

void append_hex4(std::string& out, std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xFu];
}

}  // namespace

std::string error_location(const std::source_location& where) {
  std::string text;
  append_hex4(text, hash16(base_name(where.file_name())));
  text += ':';
  append_hex4(text, where.line() & 0xFFFFu);
  return text;
}

}  // namespace pelimora
