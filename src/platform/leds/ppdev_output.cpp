/*
 * Routes LED bytes to parallel-port devices, in one of two modes set by the constructor. With a
 * fixed device the port number is ignored and the claim is taken at construction; otherwise the
 * port number picks the device, and its first write claims it. A claim that fails at construction
 * is a SetupError, a later one a DeviceError.
 */
#include "platform/leds/ppdev_output.hpp"

#include <utility>

#include "platform/translation/translate.hpp"

namespace pelimora::leds {

PpdevOutput::PpdevOutput(PpdevPort device) : fixed_(std::move(device)) {
  if (auto why = fixed_->claim(); !why.empty()) throw SetupError(why);
}

PpdevOutput::PpdevOutput(std::map<std::uint16_t, PpdevPort> by_address,
                         std::map<std::uint16_t, std::string> unusable, bool automatic)
    : by_address_(std::move(by_address)), unusable_(std::move(unusable)), automatic_(automatic) {}

PpdevPort& PpdevOutput::device_for(std::uint16_t port) {
  if (fixed_) return *fixed_;
  const auto found = by_address_.find(port);
  if (found != by_address_.end()) return found->second;
  // A reason recorded for this address goes before the general message.
  const auto unusable = unusable_.find(port);
  std::string reason = unusable != unusable_.end()
                           ? unusable->second
                           : translation::fill(_("no parallel port at %s"), {std::to_string(port)});
  if (automatic_) throw NoDeviceAtPort(std::move(reason));
  throw DeviceError(std::move(reason));
}

void PpdevOutput::write(std::uint16_t port, std::uint8_t value) {
  PpdevPort& device = device_for(port);
  if (!device.claimed()) {
    // A failed claim leaves claimed() false, so the next write to this port tries again.
    if (auto why = device.claim(); !why.empty()) throw DeviceError(why);
  }
  device.write(value);
}

std::string PpdevOutput::description() const {
  if (fixed_) return "ppdev " + fixed_->path();
  std::string text =
      automatic_ ? (by_address_.empty() ? _("auto: the board alone:") : "auto: ppdev") : "ppdev";
  // The first item follows a space and later ones a comma: "ppdev /dev/parport0 at 888, " and then
  // a reason.
  const char* separator = " ";
  for (const auto& [port, device] : by_address_) {
    text += separator + translation::fill(_("%s at %s"), {device.path(), std::to_string(port)});
    separator = ", ";
  }
  for (const auto& [port, reason] : unusable_) {
    text += separator + reason;
    separator = ", ";
  }
  return text;
}

}  // namespace pelimora::leds
