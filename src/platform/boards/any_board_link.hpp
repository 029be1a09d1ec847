#pragma once
// A board whose firmware is not known yet: ours or StandardFirmata, told apart by what the board
// says at its start, as a machine of bytes and time (see byte_link.hpp) that becomes the link of
// the firmware it recognised. Auto mode and the page's port, which may be either, use it.
//
// It listens at our firmware's speed first (probing, where allowed, as our link does). Firmata's
// version report read there makes it Firmata's link at that speed; bytes that are neither (a
// Firmata board talking at its own speed), or no hello within our firmware's time, make it
// Firmata's link at Firmata's speed, which hears the report that StandardFirmata sends once it
// has blinked its version (about 1.9 s after our firmware would have said hello): baud()
// changes, and the line must follow it before the next bytes sent go out. Nothing is sent to a
// board that auto mode found before it spoke.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/boards/firmata_link.hpp"
#include "platform/boards/led_module_link.hpp"

namespace pelimora::boards {

class AnyBoardLink final : public LedBoardLink {
 public:
  struct Options {
    LedModuleLink::Options module;
    FirmataTimings firmata;
    // How long our firmware's hello is waited for, from the start, before Firmata is listened to.
    std::int64_t module_wait_ns = 2'500'000'000;
  };

  AnyBoardLink(ByteSink& sink, const Options& options, std::int64_t now_ns);

  void show(std::uint8_t value, std::int64_t now_ns) override;
  void received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) override;
  void advance(std::int64_t now_ns) override;
  std::optional<std::int64_t> next_deadline_ns() const override;

  State state() const override { return link().state(); }
  bool settled() const override { return link().settled(); }
  bool takes_a_frame() const override { return link().takes_a_frame(); }
  std::string firmware() const override { return link().firmware(); }
  std::string refusal(const std::string& device) const override { return link().refusal(device); }
  std::uint32_t baud() const override { return link().baud(); }
  int restarts() const override { return link().restarts(); }
  std::string silence(const std::string& device) const override { return link().silence(device); }
  std::int64_t leave_wait_ns() const override { return link().leave_wait_ns(); }
  bool leave(std::int64_t now_ns) override { return link().leave(now_ns); }

  // Whether the firmware is taken for Firmata.
  bool firmata() const { return firmata_ != nullptr; }
  // Our firmware's link, listened to first (its hello, once it said one).
  const LedModuleLink& module() const { return module_; }

 private:
  LedBoardLink& link() { return firmata_ ? static_cast<LedBoardLink&>(*firmata_) : module_; }
  const LedBoardLink& link() const {
    return firmata_ ? static_cast<const LedBoardLink&>(*firmata_) : module_;
  }
  bool recognising() const { return !firmata_ && module_.state() == State::AwaitingHello; }
  void become_firmata(std::uint32_t baud, bool probe, std::int64_t now_ns);

  ByteSink& sink_;
  const Options options_;
  const std::int64_t give_up_module_ns_;
  LedModuleLink module_;
  std::unique_ptr<FirmataLink> firmata_;
  FirmataReplyReader sniffer_;
  std::deque<std::uint8_t> heard_;              // the last bytes, while recognising
  std::optional<std::int64_t> stray_since_ns_;  // bytes came that neither firmware's reader took
  std::optional<std::uint8_t> wanted_;
};

}  // namespace pelimora::boards
