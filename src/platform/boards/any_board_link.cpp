#include "platform/boards/any_board_link.hpp"

#include <algorithm>
#include <vector>

namespace pelimora::boards {
namespace {

// The bytes kept for Firmata's link once it is recognised: its version report and name.
constexpr std::size_t kHeardBytes = 256;
// Bytes that no reader took are taken for a board at another speed once this quiet follows them
// (our firmware's hello line takes a few milliseconds).
constexpr std::int64_t kStrayQuietNs = 100'000'000;

}  // namespace

AnyBoardLink::AnyBoardLink(ByteSink& sink, const Options& options, std::int64_t now_ns)
    : sink_(sink),
      options_(options),
      give_up_module_ns_(now_ns + options.module_wait_ns),
      module_(sink, options.module, now_ns) {}

void AnyBoardLink::become_firmata(std::uint32_t baud, bool probe, std::int64_t now_ns) {
  firmata_ = std::make_unique<FirmataLink>(
      sink_,
      FirmataLink::Options{.timings = options_.firmata, .probe_before_hello = probe, .baud = baud},
      now_ns);
  if (wanted_) firmata_->show(*wanted_, now_ns);
}

void AnyBoardLink::show(std::uint8_t value, std::int64_t now_ns) {
  wanted_ = value;
  link().show(value, now_ns);
}

void AnyBoardLink::received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
  if (!recognising()) return link().received(bytes, now_ns);
  module_.received(bytes, now_ns);
  if (!recognising()) return;
  heard_.insert(heard_.end(), bytes.begin(), bytes.end());
  while (heard_.size() > kHeardBytes) heard_.pop_front();
  const FirmataReplyReader::Replies replies = sniffer_.feed(bytes);
  const auto is_version = [](const FirmataReplyReader::Message& message) {
    return std::holds_alternative<FirmataReplyReader::Version>(message);
  };
  if (std::any_of(replies.messages.begin(), replies.messages.end(), is_version)) {
    become_firmata(module_.baud(), false, now_ns);
    const std::vector<std::uint8_t> heard(heard_.begin(), heard_.end());
    heard_.clear();
    firmata_->received(heard, now_ns);
    return;
  }
  if (replies.stray_bytes > 0 || stray_since_ns_) stray_since_ns_ = now_ns;
}

void AnyBoardLink::advance(std::int64_t now_ns) {
  if (recognising()) {
    // A board that spoke, but neither firmware's words, may be Firmata at its own speed, whose
    // report went by: it is asked again where the board may be asked at all.
    const bool spoke = stray_since_ns_ && now_ns >= *stray_since_ns_ + kStrayQuietNs;
    if (spoke || now_ns >= give_up_module_ns_) {
      become_firmata(kFirmataBaud, options_.module.probe_before_hello, now_ns);
      return;
    }
  }
  link().advance(now_ns);
}

std::optional<std::int64_t> AnyBoardLink::next_deadline_ns() const {
  const std::optional<std::int64_t> own = link().next_deadline_ns();
  if (!recognising()) return own;
  std::int64_t switch_ns = give_up_module_ns_;
  if (stray_since_ns_) switch_ns = std::min(switch_ns, *stray_since_ns_ + kStrayQuietNs);
  return own ? std::min(*own, switch_ns) : switch_ns;
}

}  // namespace pelimora::boards
