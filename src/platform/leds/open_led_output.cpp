/*
 * Opens the output for a parsed --leds value, with one branch for each mode. The plain ppdev mode
 * and auto share the search for ports by address but treat failure differently: ppdev stops with a
 * SetupError, while auto keeps the reasons and passes them on with the ports that did open. The
 * three modes that name a USB board share one path, which differs only in the BoardChoice. Both
 * auto and the named boards hand over a callback that supplies the devices to try after an
 * unplugging.
 */
#include <map>
#include <utility>

#include "platform/leds/gpio_output.hpp"
#include "platform/leds/ioport_output.hpp"
#include "platform/leds/led_mode.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/leds/parport_discovery.hpp"
#include "platform/leds/ppdev_output.hpp"
#include "platform/leds/serial_fallback_output.hpp"
#include "platform/leds/serial_output.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

// An address is in at most one of the two maps, and in neither when no device was found for it.
struct PortsFound {
  std::map<std::uint16_t, PpdevPort> usable;
  std::map<std::uint16_t, std::string> unusable;
};

// Opens the devices at 888 and 956. With `strict`, a device that cannot be opened is a set-up
// error; otherwise the reason is kept for the notice.
PortsFound open_ports_by_address(bool strict) {
  const auto devices = find_parallel_ports(kParportProcDir, "/dev");
  PortsFound found;
  for (const std::uint16_t address : {kFirstParallelPort, kSecondParallelPort}) {
    const auto device = devices.find(address);
    if (device == devices.end()) continue;
    try {
      // The port is constructed before it enters the map, so one that throws leaves no entry in
      // `usable`.
      found.usable.emplace(address, PpdevPort(device->second));
    } catch (const SetupError& error) {
      // Leaving here destroys `found`, and with it a port already opened at 888 when the one at
      // 956 fails.
      if (strict) throw;
      found.unusable.emplace(address, error.what());
    }
  }
  return found;
}

std::unique_ptr<LedOutput> open_ppdev(const PpdevMode& mode) {
  // A device named by the user is opened as it is, without the search by address.
  if (mode.device) return std::make_unique<PpdevOutput>(PpdevPort(*mode.device));
  PortsFound found = open_ports_by_address(true);
  // The strict search has thrown for a device that would not open, so an empty map here means that
  // none was listed at either address.
  if (found.usable.empty()) {
    throw SetupError(translation::fill(
        _("no parallel port at 888 or 956 in %s: load the drivers (sudo modprobe "
          "parport_pc ppdev), or name the device with --leds ppdev:/dev/parportN"),
        {kParportProcDir}));
  }
  return std::make_unique<PpdevOutput>(std::move(found.usable), std::move(found.unusable), "ppdev");
}

// The parallel port if one can be used, else a USB LED module, else the board; the description
// says which and why.
std::unique_ptr<LedOutput> open_auto() {
  PortsFound found = open_ports_by_address(false);
  // After this loop each of the two addresses has either a port or a reason. With a port at 888
  // only, 956 gets the text "no parallel port at 956".
  for (const std::uint16_t address : {kFirstParallelPort, kSecondParallelPort}) {
    if (!found.usable.contains(address) && !found.unusable.contains(address)) {
      found.unusable.emplace(
          address, translation::fill(_("no parallel port at %s"), {std::to_string(address)}));
    }
  }
  // This must come before `found.usable` is moved from below, since a moved-from map can no longer
  // tell whether a port was found.
  std::vector<SerialCandidate> serial_devices = devices_for_auto(!found.usable.empty(), "/");
  auto parallel =
      std::make_unique<PpdevOutput>(std::move(found.usable), std::move(found.unusable), true);
  if (serial_devices.empty()) return parallel;
  // Each call searches afresh instead of reusing the list above, which is moved into the output.
  // It passes false even if a parallel port was usable at the start.
  SerialReplug replug{.candidates = [] { return devices_for_auto(false, "/"); }};
  return std::make_unique<SerialFallbackOutput>(std::move(parallel), std::move(serial_devices),
                                                std::move(replug), SerialTimings{});
}

// A board on the device the user named, looked for there again once it is unplugged.
std::unique_ptr<LedOutput> open_named_board(const std::string& device, const BoardChoice& board) {
  // The callback is handed to the output and may run after this function has returned, so it
  // captures copies of the device and the choice, not references.
  SerialReplug replug{.candidates = [device, board] {
    return std::vector<SerialCandidate>{{device, board}};
  }};
  return std::make_unique<SerialOutput>(
      open_serial_board(device, SerialTimings{}, board.wiring, board.kind, board.microbit_pins),
      std::move(replug), SerialTimings{});
}

}  // namespace

std::unique_ptr<LedOutput> open_led_output(const std::string& mode) {
  // The lambda is instantiated once for each alternative, and `if constexpr` keeps only the branch
  // for that type. The return type is spelled out because the branches return different pointer
  // types and nullptr. An alternative added to LedMode needs a branch of its own here, or its
  // instantiation ends without returning a value.
  return std::visit(
      [](const auto& parsed) -> std::unique_ptr<LedOutput> {
        using Mode = std::decay_t<decltype(parsed)>;
        if constexpr (std::is_same_v<Mode, AutoMode>) return open_auto();
        if constexpr (std::is_same_v<Mode, BoardMode>) return nullptr;
        if constexpr (std::is_same_v<Mode, PpdevMode>) return open_ppdev(parsed);
        if constexpr (std::is_same_v<Mode, IoportMode>) return std::make_unique<IoportOutput>();
        if constexpr (std::is_same_v<Mode, GpioMode>) return std::make_unique<GpioOutput>(parsed);
        if constexpr (std::is_same_v<Mode, SerialMode>) {
          return open_named_board(
              parsed.device,
              {.kind = BoardKind::LedModule, .named_by_user = true, .wiring = parsed.wiring});
        }
        if constexpr (std::is_same_v<Mode, MicrobitMode>) {
          return open_named_board(parsed.device, {.kind = BoardKind::Microbit,
                                                  .named_by_user = true,
                                                  .wiring = std::nullopt,
                                                  .microbit_pins = parsed.pins});
        }
        if constexpr (std::is_same_v<Mode, FirmataMode>) {
          return open_named_board(
              parsed.device,
              {.kind = BoardKind::Firmata, .named_by_user = true, .wiring = std::nullopt});
        }
      },
      parse_led_mode(mode));
}

}  // namespace pelimora::leds
