/*
 * Holds a parallel-port output and a background search for serial boards side by side until a
 * write settles which one takes the LED bytes. A write that the parallel output accepts ends the
 * search; one it turns down with NoDeviceAtPort takes the search's result instead. After that,
 * writes and descriptions go to the output chosen.
 */
#include "platform/leds/serial_fallback_output.hpp"

#include <utility>

#include "platform/translation/translate.hpp"

namespace pelimora::leds {

SerialFallbackOutput::SerialFallbackOutput(std::unique_ptr<LedOutput> parallel,
                                           std::vector<SerialCandidate> devices,
                                           SerialReplug replug, const SerialTimings& timings)
    : parallel_(std::move(parallel)), replug_(std::move(replug)), timings_(timings) {
  discovery_.emplace(std::move(devices), timings_);
}

void SerialFallbackOutput::write(std::uint16_t port, std::uint8_t value) {
  // Tested before chosen_, which is also true once a board is in use.
  if (serial_) return serial_->write(port, value);
  if (chosen_) return parallel_->write(port, value);
  try {
    // Exceptions other than NoDeviceAtPort pass through with the choice still open, so the next
    // write tries again.
    parallel_->write(port, value);
  } catch (const NoDeviceAtPort& no_port) {
    SerialDiscovery::Found found = discovery_->take();
    discovery_.reset();
    // Set before the throw below: later writes then go to the parallel output and don't touch the
    // search, which is gone by now.
    chosen_ = true;
    if (!found.board) {
      throw NoDeviceAtPort(std::string(no_port.what()) + "; " + found.why_none);
    }
    serial_ = std::make_unique<SerialOutput>(std::move(found.board), std::move(replug_), timings_);
    if (description_listener_) serial_->on_description_changed(std::move(description_listener_));
    description_changed_ = true;
    return serial_->write(port, value);
  }
  // The parallel port took it: the boards found are let go.
  discovery_.reset();
  chosen_ = true;
  description_changed_ = true;
}

std::string SerialFallbackOutput::description() const {
  if (serial_) return "auto: " + serial_->description();
  const std::string parallel = parallel_->description();
  if (chosen_) return parallel;
  std::string devices;
  for (const SerialCandidate& device : discovery_->devices()) {
    devices += (devices.empty() ? "" : ", ") + device.path;
  }
  // The parallel output's text starts with "auto: ".
  return translation::fill(_("auto: listening for LED firmware on %s (%s)"),
                           {devices, parallel.substr(parallel.find(' ') + 1)});
}

void SerialFallbackOutput::on_description_changed(std::function<void()> changed) {
  description_listener_ = std::move(changed);
}

std::optional<std::string> SerialFallbackOutput::take_new_description() {
  // The board chosen tells its own changes (unplugged, back) after the choice.
  const bool serial_changed = serial_ && serial_->take_new_description();
  // The exchange runs first and clears the flag, so changes on both sides are told once.
  if (!std::exchange(description_changed_, false) && !serial_changed) return std::nullopt;
  return description();
}

}  // namespace pelimora::leds
