/*
 * Splits the parameter bytes of a control sequence into numbered fields and sub-fields in one
 * pass, always extending the last one opened. Unexpected bytes set a flag and parsing goes on, so
 * callers must check malformed themselves.
 */
#include "platform/terminal/key_sequence.hpp"

namespace pelimora::terminal {
namespace {

constexpr std::uint32_t kSaturated = 99'999'999;

bool is_marker(char c) {
  return c == '?' || c == '>' || c == '<' || c == '=';
}

}  // namespace

std::optional<std::uint32_t> SequenceParameters::value(std::size_t field,
                                                       std::size_t sub_field) const {
  // A field that was not sent and one sent empty both read as absent.
  if (field >= fields.size() || sub_field >= fields[field].size()) return std::nullopt;
  return fields[field][sub_field];
}

SequenceParameters parse_parameters(std::string_view bytes) {
  SequenceParameters parameters;
  if (!bytes.empty() && is_marker(bytes.front())) {
    parameters.marker = bytes.front();
    bytes.remove_prefix(1);
  }
  // One absent sub-field exists from the start, so back() is valid even for empty input.
  parameters.fields.emplace_back(1);
  for (const char c : bytes) {
    auto& field = parameters.fields.back();
    if (c >= '0' && c <= '9') {
      const auto digit = static_cast<std::uint32_t>(c - '0');
      const std::uint32_t previous = field.back().value_or(0);
      // From 9,999,999 on, another digit gives the cap, which then stays; 9,999,998 followed by 9
      // still gives 99,999,989.
      field.back() = previous >= kSaturated / 10 ? kSaturated : previous * 10 + digit;
    } else if (c == ':') {
      field.emplace_back();
    } else if (c == ';') {
      parameters.fields.emplace_back(1);
    } else {
      parameters.malformed = true;
    }
  }
  return parameters;
}

}  // namespace pelimora::terminal
