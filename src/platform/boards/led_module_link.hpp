#pragma once
// The host's side of the USB LED module's protocol, as a machine of bytes and time (see
// byte_link.hpp): the Linux serial output drives it over a tty, the page over Web Serial.
//
// Nothing goes to the board before its firmware's hello, but probes where the caller allows them
// (a device the user named). After the hello an LED write goes out when the LEDs wanted differ
// from those the board shows, with at most two frames unacknowledged, so the board follows the
// latest value at the line's speed and ends at the last one. A write unacknowledged in time
// means a byte was lost or the board went quiet: it is probed then, and once a second while it
// is silent; every hello (a reset, a probe's answer) has the current LEDs sent again. Probes
// before the first hello are further apart, to let a boot loader hand over.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/boards/acked_values.hpp"
#include "platform/boards/led_board_link.hpp"
#include "platform/boards/led_module_protocol.hpp"

namespace pelimora::boards {

struct LedModuleTimings {
  std::int64_t ack_wait_ns = 100'000'000;
  std::int64_t probe_interval_ns = 1'000'000'000;
  // Before the first hello the board may be in its boot loader, which takes a probe sent at
  // another speed for bytes it does not know and listens longer for each (ATmegaBOOT 1.3 s more):
  // probes are then this far apart, so that the boot loader hands over between two of them.
  std::int64_t boot_probe_interval_ns = 2'000'000'000;
};

inline constexpr std::uint32_t kLedModuleBaud = 115'200;

// States: AwaitingHello also while the hello asked for after setting the wiring is awaited;
// Silent once a write went unacknowledged.
class LedModuleLink final : public LedBoardLink {
 public:
  struct Options {
    LedModuleTimings timings;
    // Whether the board may be probed before its first hello: a device the user named, which a
    // board that did not reset on opening answers; never one that auto mode merely found.
    bool probe_before_hello = false;
    // The wiring to set when the board's differs; none: the board's is kept.
    std::optional<LedWiring> wiring;
  };

  LedModuleLink(ByteSink& sink, const Options& options, std::int64_t now_ns);

  void show(std::uint8_t value, std::int64_t now_ns) override;

  void received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) override;
  void advance(std::int64_t now_ns) override;
  std::optional<std::int64_t> next_deadline_ns() const override;

  State state() const override { return state_; }
  // The last hello of the firmware, ours or not.
  const std::optional<LedModuleHello>& hello() const { return hello_; }
  // The board has acknowledged the LEDs wanted, and nothing is in flight.
  bool settled() const override;
  bool takes_a_frame() const override;
  std::string firmware() const override;
  std::string refusal(const std::string& device) const override;
  std::uint32_t baud() const override { return kLedModuleBaud; }

 private:
  void send(const LedModuleFrame& frame);
  void probe(std::int64_t now_ns);
  void on_hello(const LedModuleHello& hello, std::int64_t now_ns);
  void pump(std::int64_t now_ns);

  ByteSink& sink_;
  const Options options_;
  bool may_probe_;  // before our firmware's first hello, as the options say; after it, always
  State state_ = State::AwaitingHello;
  LedModuleReplyReader reader_;
  std::optional<LedModuleHello> hello_;
  AckedValues values_;
  std::optional<std::int64_t> next_probe_ns_;
};

}  // namespace pelimora::boards
