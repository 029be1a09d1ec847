#pragma once
// The parameters of a control sequence from the terminal: fields separated by ';', each made of
// sub-fields separated by ':' (CSI 97:65;2:1;65 u holds the fields 97:65, 2:1 and 65).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelimora::terminal {

struct SequenceParameters {
  char marker = 0;  // a private marker before the numbers ('?', '>', '<', '=') or 0
  // fields[i][j]: sub-field j of field i; an empty one is absent.
  std::vector<std::vector<std::optional<std::uint32_t>>> fields;
  bool malformed = false;  // intermediate bytes, or a marker after the start

  std::optional<std::uint32_t> value(std::size_t field, std::size_t sub_field = 0) const;
  std::uint32_t value_or(std::size_t field, std::uint32_t absent) const {
    return value(field).value_or(absent);
  }
};

// Parses the bytes between the introducer and the final byte. Numbers saturate far above any
// meaningful value rather than overflowing.
SequenceParameters parse_parameters(std::string_view bytes);

}  // namespace pelimora::terminal
