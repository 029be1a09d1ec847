#include "platform/boards/firmata_link.hpp"

#include <algorithm>
#include <utility>

#include "platform/translation/translate.hpp"

namespace pelimora::boards {
namespace {

// A change goes out while the line still carries at most this much of the one before: the line
// stays busy at its full speed, and at most one change waits in the buffers on the way.
constexpr std::int64_t kLineSlackNs = 1'000'000;
// A byte on the line: a start bit, eight data bits and a stop bit.
constexpr std::int64_t kBitsPerByte = 10;

std::string numbered(const FirmataReplyReader::Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

}  // namespace

FirmataLink::FirmataLink(ByteSink& sink, const Options& options, std::int64_t now_ns)
    : sink_(sink),
      options_(options),
      byte_ns_(kBitsPerByte * 1'000'000'000 / std::max<std::uint32_t>(options.baud, 1)) {
  if (options_.probe_before_hello) probe(now_ns);
}

void FirmataLink::send(const FirmataBytes& bytes, std::int64_t now_ns) {
  sink_.send(bytes);
  line_free_ns_ =
      std::max(line_free_ns_, now_ns) + static_cast<std::int64_t>(bytes.size()) * byte_ns_;
}

void FirmataLink::ask_version(std::int64_t now_ns) {
  send(firmata_version_query(), now_ns);
  ++queries_out_;
}

void FirmataLink::probe(std::int64_t now_ns) {
  ask_version(now_ns);
  next_probe_ns_ = now_ns + options_.timings.probe_interval_ns;
}

void FirmataLink::set_pins() {
  pins_due_ = true;
  sent_.reset();
  left_ = false;
}

void FirmataLink::show(std::uint8_t value, std::int64_t now_ns) {
  if (leaving_) return;
  wanted_ = value;
  pump(now_ns);
}

bool FirmataLink::leave(std::int64_t now_ns) {
  leaving_ = true;
  wanted_ = 0;
  pump(now_ns);
  return state_ == State::Ready;
}

void FirmataLink::received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
  for (const FirmataReplyReader::Message& message : reader_.feed(bytes).messages) {
    if (state_ == State::Refused) break;
    if (const auto* version = std::get_if<FirmataReplyReader::Version>(&message)) {
      on_version(*version);
    } else {
      on_name(std::get<FirmataReplyReader::Name>(message));
    }
  }
  // Once for all the starts among the bytes: a board that reports over and over (a loose
  // contact, another device) gets the pins once for each read, not ten bytes for each it sent.
  if (std::exchange(pins_due_, false)) send(firmata_led_pin_modes(true), now_ns);
  pump(now_ns);
}

void FirmataLink::on_version(const FirmataReplyReader::Version& version) {
  version_ = version;
  if (version.major != kFirmataProtocolMajor) {
    state_ = State::Refused;
    return;
  }
  // Any report shows the board alive; one that no query asked for is the firmware's start.
  const bool answer = queries_out_ > 0;
  queries_out_ = std::max(0, queries_out_ - 1);
  asked_ns_.reset();
  if (state_ != State::Ready) {
    name_follows_ = state_ == State::AwaitingHello ? NameFollows::Opening : NameFollows::Silence;
    state_ = State::Ready;
    next_probe_ns_.reset();
    set_pins();
  } else if (!answer) {
    ++restarts_;
    name_follows_ = NameFollows::Restart;
    set_pins();
  } else {
    name_follows_ = NameFollows::Nothing;
  }
}

void FirmataLink::on_name(const FirmataReplyReader::Name& name) {
  name_ = name;
  // The firmware sends its name only at its start, right after its report.
  switch (std::exchange(name_follows_, NameFollows::Nothing)) {
    case NameFollows::Silence:
      ++restarts_;  // its pins were set at its report
      break;
    case NameFollows::Nothing:
      // A start whose report was taken for an answer.
      if (state_ == State::Ready) {
        ++restarts_;
        set_pins();
      }
      break;
    case NameFollows::Opening:
    case NameFollows::Restart:
      break;
  }
}

void FirmataLink::pump(std::int64_t now_ns) {
  waiting_for_line_ = false;
  if (state_ != State::Ready || !wanted_ || left_) return;
  const bool changed = !sent_ || firmata_port_differs(0, *sent_, *wanted_) ||
                       firmata_port_differs(1, *sent_, *wanted_);
  if (!changed && !leaving_) return;
  if (line_free_ns_ - now_ns > kLineSlackNs) {
    waiting_for_line_ = true;
    return;
  }
  FirmataBytes bytes;
  for (int port = 0; port < kFirmataLedPorts; ++port) {
    if (sent_ && !firmata_port_differs(port, *sent_, *wanted_)) continue;
    const FirmataBytes message = firmata_led_port(port, *wanted_);
    bytes.insert(bytes.end(), message.begin(), message.end());
  }
  if (!bytes.empty()) send(bytes, now_ns);
  sent_ = wanted_;
  if (leaving_) {
    send(firmata_led_pin_modes(false), now_ns);
    left_ = true;
    return;
  }
  if (!asked_ns_ &&
      (!last_check_ns_ || now_ns - *last_check_ns_ >= options_.timings.check_interval_ns)) {
    ask_version(now_ns);
    asked_ns_ = now_ns;
    last_check_ns_ = now_ns;
  }
}

void FirmataLink::advance(std::int64_t now_ns) {
  if (left_) {
    drained_ = now_ns >= line_free_ns_;
    return;
  }
  switch (state_) {
    case State::Ready:
      if (asked_ns_ && now_ns >= *asked_ns_ + options_.timings.answer_wait_ns) {
        // Reset, or taken away: nothing more until its next version report. The query was lost
        // (a boot loader took it); the probes may be kept for the firmware's start.
        state_ = State::Silent;
        sent_.reset();
        waiting_for_line_ = false;
        asked_ns_.reset();
        queries_out_ = 0;
        probe(now_ns);
        return;
      }
      pump(now_ns);
      return;
    case State::AwaitingHello:
    case State::Silent:
      if ((options_.probe_before_hello || version_) && next_probe_ns_ && now_ns >= *next_probe_ns_)
        probe(now_ns);
      return;
    case State::Refused:
      return;
  }
}

std::optional<std::int64_t> FirmataLink::next_deadline_ns() const {
  if (left_) return drained_ ? std::nullopt : std::optional(line_free_ns_);
  switch (state_) {
    case State::Ready: {
      std::optional<std::int64_t> deadline;
      if (asked_ns_) deadline = *asked_ns_ + options_.timings.answer_wait_ns;
      if (waiting_for_line_) {
        const std::int64_t free = line_free_ns_ - kLineSlackNs;
        deadline = deadline ? std::min(*deadline, free) : free;
      }
      return deadline;
    }
    case State::Refused:
      return std::nullopt;
    case State::AwaitingHello:
    case State::Silent:
      return next_probe_ns_;
  }
  return std::nullopt;
}

bool FirmataLink::settled() const {
  return state_ == State::Ready && wanted_ && sent_ == wanted_ && (!leaving_ || drained_);
}

std::string FirmataLink::firmware() const {
  if (name_) {
    std::string name = name_->name;
    if (name.ends_with(".ino")) name.resize(name.size() - 4);
    return name + " " + numbered(name_->version);
  }
  return version_ ? "Firmata " + numbered(*version_) : std::string();
}

std::string FirmataLink::silence(const std::string& device) const {
  return translation::fill(
      _("%s on %s does not answer; asking it for its version every two seconds"),
      {firmware(), device});
}

std::string FirmataLink::refusal(const std::string& device) const {
  using translation::fill;
  if (state_ != State::Refused || !version_) return fill(_("%s is silent"), {device});
  return fill(_("%s runs Firmata %s, and this program speaks Firmata %s.x"),
              {device, numbered(*version_), std::to_string(kFirmataProtocolMajor)});
}

}  // namespace pelimora::boards
