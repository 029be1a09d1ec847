/*
 * Turns the --leds text into one of the LedMode alternatives without opening or looking for a
 * device. Exact words are compared first, then prefixes, and what follows a prefix goes to the
 * parser of that form or straight into its struct. Text that fits no form, or lacks a part, ends
 * in a SetupError that shows how to write it.
 */
#include "platform/leds/led_mode.hpp"

#include <charconv>
#include <set>
#include <string_view>
#include <vector>

#include "platform/leds/led_output.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

// Keeps empty parts and gives back at least one part: "17,,4" yields "17", "" and "4", and an
// empty text yields one empty part, so callers must check for emptiness themselves. The parts are
// views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

[[noreturn]] void refuse_gpio(const std::string& text, const std::string& why) {
  throw SetupError(translation::fill(
      _("--leds %s: %s; the form is gpio:CHIP:L0,L1,L2,L3,L4,L5,L6,L7[:active-low], "
        "LED 0 first (for example gpio:gpiochip0:17,18,27,22,23,24,25,4)"),
      {text, why}));
}

GpioMode parse_gpio(const std::string& text, std::string_view rest) {
  const auto fields = split(rest, ':');
  // "gpiochip0:17,18,27,22,23,24,25,4" has two fields, and ":active-low" at its end makes a third.
  if (fields.size() < 2 || fields.size() > 3) refuse_gpio(text, _("wrong number of fields"));
  if (fields[0].empty()) refuse_gpio(text, _("no chip named"));
  GpioMode mode{.chip = std::string(fields[0])};
  if (fields.size() == 3) {
    if (fields[2] != "active-low")
      refuse_gpio(text, translation::fill(_("unknown option \"%s\""), {fields[2]}));
    mode.active_low = true;
  }
  const auto numbers = split(fields[1], ',');
  if (numbers.size() != mode.lines.size()) refuse_gpio(text, _("eight line numbers are needed"));
  std::set<unsigned> seen;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const auto number = numbers[k];
    unsigned line = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), line);
    // from_chars stops at the first character that is no digit without calling it an error, so
    // "4x" is caught only by comparing the end. A minus sign or a number too large for unsigned
    // does set the error.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size()) {
      refuse_gpio(text, translation::fill(_("\"%s\" is not a line number"), {number}));
    }
    // The parsed values are compared, not the text, so "4" and "04" count as the same line.
    if (!seen.insert(line).second)
      refuse_gpio(text, translation::fill(_("line %s is named twice"), {std::to_string(line)}));
    mode.lines[k] = line;
  }
  return mode;
}

// DEVICE[,active-low|,active-high]: the wiring is kept by the board; without one it is left as
// the board has it.
SerialMode parse_serial(std::string_view rest) {
  SerialMode mode;
  for (const auto& [suffix, wiring] : {std::pair{",active-low", boards::LedWiring::ActiveLow},
                                       std::pair{",active-high", boards::LedWiring::ActiveHigh}}) {
    // Only the end of the text is examined: "/dev/ttyACM0,active-low" gives the device
    // "/dev/ttyACM0" and ActiveLow, while a comma followed by anything else stays part of the
    // device name.
    if (rest.ends_with(suffix)) {
      rest.remove_suffix(std::string_view(suffix).size());
      mode.wiring = wiring;
    }
  }
  // Tested after the suffix is gone, so that ",active-low" with no device before it is refused
  // too.
  if (rest.empty())
    throw SetupError(
        _("--leds serial: no device named; the form is serial:DEVICE[,active-low|,active-high]"));
  mode.device = std::string(rest);
  return mode;
}

// DEVICE[,pins]
MicrobitMode parse_microbit(std::string_view rest) {
  MicrobitMode mode;
  if (rest.ends_with(",pins")) {
    rest.remove_suffix(std::string_view(",pins").size());
    mode.pins = true;
  }
  if (rest.empty())
    throw SetupError(_("--leds microbit: no device named; the form is microbit:DEVICE[,pins]"));
  mode.device = std::string(rest);
  return mode;
}

}  // namespace

LedMode parse_led_mode(const std::string& text) {
  const std::string_view view = text;
  if (view == "auto") return AutoMode{};
  if (view == "board") return BoardMode{};
  if (view == "ioport") return IoportMode{};
  if (view == "ppdev") return PpdevMode{};
  // The prefix is 6 characters long; "ppdev:" with nothing after it matches no branch and reaches
  // the unknown-mode error at the end.
  if (view.starts_with("ppdev:") && view.size() > 6) return PpdevMode{std::string(view.substr(6))};
  if (view.starts_with("gpio:")) return parse_gpio(text, view.substr(5));
  if (view.starts_with("serial:")) return parse_serial(view.substr(7));
  if (view.starts_with("microbit:")) return parse_microbit(view.substr(9));
  if (view.starts_with("firmata:")) {
    if (view.size() == 8)
      throw SetupError(_("--leds firmata: no device named; the form is firmata:DEVICE"));
    return FirmataMode{std::string(view.substr(8))};
  }
  throw SetupError(translation::fill(
      _("unknown --leds mode \"%s\": use auto, board, ppdev, ppdev:DEVICE, ioport, "
        "gpio:CHIP:L0,L1,L2,L3,L4,L5,L6,L7[:active-low], serial:DEVICE[,active-low|,active-high], "
        "firmata:DEVICE or microbit:DEVICE[,pins]"),
      {text}));
}

}  // namespace pelimora::leds
