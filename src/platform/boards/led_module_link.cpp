/*
 * Drives the LED module through a handshake, acknowledged LED writes and a timeout. A hello moves
 * the link to Ready, or to Refused if its protocol differs; in Ready, pump sends what values_
 * releases, and a write not acknowledged by its deadline makes the link Silent until another
 * hello. The caller passes the time in with each event, and next_deadline_ns tells it when advance
 * is due.
 */
#include "platform/boards/led_module_link.hpp"

#include "platform/translation/translate.hpp"

namespace pelimora::boards {

LedModuleLink::LedModuleLink(ByteSink& sink, const Options& options, std::int64_t now_ns)
    : sink_(sink),
      options_(options),
      may_probe_(options.probe_before_hello),
      values_(options.timings.ack_wait_ns) {
  // This already sends, so the sink must be usable before the link is constructed.
  if (may_probe_) probe(now_ns);
}

void LedModuleLink::send(const LedModuleFrame& frame) {
  sink_.send(frame);
}

void LedModuleLink::probe(std::int64_t now_ns) {
  send(probe_frame());
  // Until a first hello has come the boot interval applies; after that, the ordinary one, also
  // when the board falls silent later.
  next_probe_ns_ = now_ns + (hello_ ? options_.timings.probe_interval_ns
                                    : options_.timings.boot_probe_interval_ns);
}

void LedModuleLink::show(std::uint8_t value, std::int64_t now_ns) {
  values_.want(value);
  pump(now_ns);
}

void LedModuleLink::received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
  if (state_ == State::Refused) return;
  const LedModuleReplyReader::Replies replies = reader_.feed(bytes);
  // Acknowledgements are counted before a hello in the same bytes is handled, as on_hello makes
  // values_ forget, and before advance below checks the deadline, so an answer that has just
  // arrived is not taken for a timeout.
  if (state_ == State::Ready) values_.acknowledged(replies.acks, now_ns);
  if (replies.hello) on_hello(*replies.hello, now_ns);
  pump(now_ns);
  advance(now_ns);
}

void LedModuleLink::on_hello(const LedModuleHello& hello, std::int64_t now_ns) {
  hello_ = hello;
  if (hello.protocol != kLedModuleProtocol) {
    state_ = State::Refused;
    next_probe_ns_.reset();
    return;
  }
  // A hello with the right protocol permits later probes, even where the options forbade one
  // before it.
  may_probe_ = true;
  // A reset switched the LEDs off, a probe's answer may have followed lost frames: the board's
  // LEDs are not known.
  values_.forget();
  if (options_.wiring && *options_.wiring != hello.wiring) {
    send(wiring_frame(*options_.wiring));
    // Leaving Ready holds back LED writes until a hello reports the wanted wiring; one that still
    // differs has the wiring sent again.
    state_ = State::AwaitingHello;
    // The board's answer is a hello; a lost one is asked for again.
    next_probe_ns_ = now_ns + options_.timings.probe_interval_ns;
    return;
  }
  state_ = State::Ready;
  next_probe_ns_.reset();
  pump(now_ns);
}

void LedModuleLink::pump(std::int64_t now_ns) {
  if (state_ != State::Ready) return;
  if (const auto value = values_.to_send(now_ns)) send(led_write_frame(*value));
}

void LedModuleLink::advance(std::int64_t now_ns) {
  switch (state_) {
    case State::Ready:
      // The deadline is dereferenced only while a value is in flight, so the order of the two
      // tests matters.
      if (values_.in_flight() && now_ns >= *values_.deadline_ns()) {
        values_.forget();
        state_ = State::Silent;
        probe(now_ns);
      }
      return;
    case State::AwaitingHello:
    case State::Silent:
      if (may_probe_ && next_probe_ns_ && now_ns >= *next_probe_ns_) probe(now_ns);
      return;
    case State::Refused:
      return;
  }
}

std::optional<std::int64_t> LedModuleLink::next_deadline_ns() const {
  if (state_ == State::Ready) return values_.deadline_ns();
  if (state_ == State::Refused) return std::nullopt;
  // Empty when no probe was ever sent or planned: then only bytes from the board move the link on.
  return next_probe_ns_;
}

bool LedModuleLink::takes_a_frame() const {
  return state_ == State::Ready && values_.has_room();
}

bool LedModuleLink::settled() const {
  return state_ == State::Ready && values_.settled();
}

std::string LedModuleLink::firmware() const {
  // A refused board's hello is kept for refusal(), but its firmware is not named here.
  if (!hello_ || hello_->protocol != kLedModuleProtocol) return {};
  return "pelimora LED firmware " + hello_->firmware;  // a name, not a message
}

std::string LedModuleLink::refusal(const std::string& device) const {
  using translation::fill;
  if (state_ != State::Refused || !hello_) return fill(_("%s is silent"), {device});
  // A negative protocol number is worded as unknown instead of being printed.
  const std::string version = hello_->protocol < 0
                                  ? std::string(_("unknown"))
                                  : fill(_("protocol %s"), {std::to_string(hello_->protocol)});
  return fill(_("%1$s has LED firmware of another version (%2$s, this program speaks protocol "
                "%3$s): flash it again with pelimora-flash-leds %1$s"),
              {device, version, std::to_string(kLedModuleProtocol)});
}

}  // namespace pelimora::boards
