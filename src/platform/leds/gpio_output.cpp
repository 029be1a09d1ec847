/*
 * Opens a GPIO chip, requests eight of its lines as outputs in one call and then sets them
 * together from the bits of each byte. The constructor does all the set-up and throws SetupError
 * at the step that fails; write depends on the lines it requested and reports a failure as
 * DeviceError. Request owns both chip and lines, so a throw partway through the constructor frees
 * just what was taken by then.
 */
#include "platform/leds/gpio_output.hpp"

#include <gpiod.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/leds/device_access.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

struct ChipCloser {
  void operator()(gpiod_chip* chip) const { ::gpiod_chip_close(chip); }
};
using ChipHandle = std::unique_ptr<gpiod_chip, ChipCloser>;

ChipHandle open_chip(const std::string& name) {
  ChipHandle chip(::gpiod_chip_open_lookup(name.c_str()));
  if (chip) return chip;
  // Kept at once, because the string and translation calls below may change errno.
  const int error = errno;
  if (error == EACCES || error == EPERM) {
    // open_failure looks the file up to name its group, so it needs a full path: "gpiochip0"
    // becomes "/dev/gpiochip0".
    const std::string path = name.starts_with('/') ? name : "/dev/" + name;
    throw SetupError("GPIO: " + open_failure(path, error));
  }
  throw SetupError(translation::fill(_("GPIO chip %s not found (%s); gpiodetect lists the chips"),
                                     {name, std::strerror(error)}));
}

std::string line_list(const GpioMode& mode) {
  std::string text;
  for (const unsigned line : mode.lines) {
    if (!text.empty()) text += ',';
    text += std::to_string(line);
  }
  return text;
}

// Says which line stopped the request and who holds it.
[[noreturn]] void refuse_request(gpiod_chip* chip, const GpioMode& mode, int error) {
  const std::string chip_name = ::gpiod_chip_name(chip);
  for (const unsigned offset : mode.lines) {
    gpiod_line* line = ::gpiod_chip_get_line(chip, offset);
    // Lines that are free or cannot be queried are passed over, so the first busy one is named. If
    // none is busy, the loop ends and the message carries the error of the request itself.
    if (line == nullptr || ::gpiod_line_update(line) != 0 || !::gpiod_line_is_used(line)) continue;
    const char* consumer = ::gpiod_line_consumer(line);
    throw SetupError(translation::fill(
        _("GPIO line %s of %s is busy, used by %s"),
        {std::to_string(offset), chip_name, consumer != nullptr ? consumer : _("the kernel")}));
  }
  throw SetupError(translation::fill(_("cannot request GPIO lines %s of %s: %s"),
                                     {line_list(mode), chip_name, std::strerror(error)}));
}

}  // namespace

// The destructor's body runs before the members are destroyed, so the lines are released while the
// chip is still open. `requested` stays false until the request has succeeded, which keeps a
// failed set-up from releasing lines it never got.
struct GpioOutput::Request {
  ChipHandle chip;
  gpiod_line_bulk lines = GPIOD_LINE_BULK_INITIALIZER;
  bool requested = false;

  ~Request() {
    if (requested) ::gpiod_line_release_bulk(&lines);
  }
};

GpioOutput::GpioOutput(const GpioMode& mode) : request_(std::make_unique<Request>()) {
  request_->chip = open_chip(mode.chip);
  gpiod_chip* chip = request_->chip.get();
  const std::string chip_name = ::gpiod_chip_name(chip);
  const unsigned count = ::gpiod_chip_num_lines(chip);
  for (const unsigned offset : mode.lines) {
    // Offsets count from 0: on a chip with 54 lines, 53 is the last one accepted.
    if (offset >= count) {
      throw SetupError(
          translation::fill(_("GPIO chip %s has lines 0 to %s: there is no line %s"),
                            {chip_name, std::to_string(count - 1), std::to_string(offset)}));
    }
  }
  std::array<unsigned, 8> offsets = mode.lines;
  if (::gpiod_chip_get_lines(chip, offsets.data(), offsets.size(), &request_->lines) != 0) {
    throw SetupError(translation::fill(_("cannot get GPIO lines %s: %s"),
                                       {line_list(mode), std::strerror(errno)}));
  }
  // With this flag the library inverts the levels, so here and in write a 1 means LED on and a 0
  // means off, whichever way the LEDs are wired.
  const int flags = mode.active_low ? GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW : 0;
  const std::array<int, 8> all_off{};
  if (::gpiod_line_request_bulk_output_flags(&request_->lines, kGpioConsumer, flags,
                                             all_off.data()) != 0) {
    refuse_request(chip, mode, errno);
  }
  request_->requested = true;
  description_ =
      translation::fill(mode.active_low ? _("gpio %s lines %s active-low") : _("gpio %s lines %s"),
                        {chip_name, line_list(mode)});
}

GpioOutput::~GpioOutput() = default;

void GpioOutput::write(std::uint16_t, std::uint8_t value) {
  std::array<int, 8> levels{};
  // Bit k goes to the line at index k of the mode: the value 5 gives 1, 0, 1 and then five zeros,
  // which lights LEDs 0 and 2.
  for (std::size_t k = 0; k < levels.size(); ++k) levels[k] = (value >> k) & 1;
  if (::gpiod_line_set_value_bulk(&request_->lines, levels.data()) != 0) {
    throw DeviceError(
        translation::fill(_("setting GPIO lines of %s failed: %s"),
                          {::gpiod_chip_name(request_->chip.get()), std::strerror(errno)}));
  }
}

}  // namespace pelimora::leds
