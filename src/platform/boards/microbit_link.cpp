#include "platform/boards/microbit_link.hpp"

#include <algorithm>

#include "platform/boards/microbit_program.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::boards {
namespace {

constexpr std::string_view kCtrlA = "\x01";
constexpr std::string_view kCtrlB = "\x02";
constexpr std::string_view kCtrlC = "\x03";
constexpr std::string_view kCtrlD = "\x04";
// Twice: a program may be inside a call that lets the first one go by.
constexpr std::string_view kInterrupt = "\x03\x03";
constexpr std::string_view kRawPrompt = "raw REPL; CTRL-B to exit\r\n>";
// After an error or an interrupt in the raw REPL: the end of its error text, and the prompt.
constexpr std::string_view kRawEnd = "\x04>";
constexpr std::string_view kNormalPrompt = ">>> ";
constexpr std::string_view kSoftReboot = "soft reboot";
// What starts up on the board again once it reset (its button, or a power dip).
constexpr std::string_view kBanner = "MicroPython v";
// The raw REPL's input, at most: the board keeps 64 bytes.
constexpr std::size_t kChunkBytes = 32;
// Enough for any answer awaited, and for the error text before it.
constexpr std::size_t kHeardBytes = 512;

}  // namespace

MicrobitLink::MicrobitLink(ByteSink& sink, const Options& options, std::int64_t now_ns)
    : sink_(sink),
      options_(options),
      program_(microbit_program(options.pins) + std::string(kCtrlD)),
      values_(options.timings.ack_wait_ns) {
  attempt_began_ns_ = now_ns;
  try_again(now_ns);
}

void MicrobitLink::send(std::string_view bytes) {
  sink_.send({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void MicrobitLink::enter(Phase phase, std::int64_t now_ns, std::int64_t wait_ns) {
  phase_ = phase;
  phase_deadline_ns_ = now_ns + wait_ns;
  heard_.clear();
}

void MicrobitLink::try_again(std::int64_t now_ns) {
  values_.forget();
  send(kInterrupt);
  enter(Phase::Interrupting, now_ns, options_.timings.interrupt_wait_ns);
}

bool MicrobitLink::heard(std::string_view answer) const {
  return heard_.find(answer) != std::string::npos;
}

void MicrobitLink::show(std::uint8_t value, std::int64_t now_ns) {
  values_.want(value);
  pump(now_ns);
}

void MicrobitLink::pump(std::int64_t now_ns) {
  if (phase_ != Phase::Running) return;
  if (const auto value = values_.to_send(now_ns)) sink_.send(microbit_led_bytes(*value));
}

void MicrobitLink::received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
  if (phase_ == Phase::Left) return;
  if (phase_ == Phase::Running) {
    values_.acknowledged(static_cast<int>(std::count(bytes.begin(), bytes.end(), kMicrobitAck)),
                         now_ns);
  }
  heard_.append(bytes.begin(), bytes.end());
  if (heard_.size() > kHeardBytes) heard_.erase(0, heard_.size() - kHeardBytes);
  step(now_ns);
  pump(now_ns);
}

void MicrobitLink::step(std::int64_t now_ns) {
  const MicrobitTimings& timings = options_.timings;
  switch (phase_) {
    case Phase::EnteringRaw:
      if (!heard(kRawPrompt)) return;
      answered_ = true;
      send_paced(program_, Phase::SendingCode, now_ns);
      return;
    case Phase::Starting:
      if (heard(kMicrobitReady)) {
        silent_ = false;
        enter(Phase::Running, now_ns, 0);
        values_.forget();
      } else if (heard(kRawEnd)) {
        on_timeout(now_ns);  // the program stopped at once: an error
      }
      return;
    case Phase::Running:
      // The program ended (an error, or someone's Ctrl+C), or the board started afresh.
      if (heard(kCtrlD) || heard(kBanner)) {
        attempt_began_ns_ = now_ns;
        try_again(now_ns);
      }
      return;
    case Phase::LeavingStop:
      if (!heard(kRawEnd)) return;
      send_paced(leaving_code(), Phase::LeavingClearing, now_ns);
      return;
    case Phase::LeavingCleared:
      if (!heard(kRawEnd)) return;
      send(kCtrlB);
      enter(Phase::LeavingRaw, now_ns, timings.leave_step_wait_ns);
      return;
    case Phase::LeavingRaw:
      if (!heard(kNormalPrompt)) return;
      send(kCtrlD);
      enter(Phase::LeavingReset, now_ns, timings.leave_step_wait_ns);
      return;
    case Phase::LeavingReset:
      if (heard(kSoftReboot)) enter(Phase::Left, now_ns, 0);
      return;
    case Phase::Interrupting:
    case Phase::SendingCode:
    case Phase::LeavingClearing:
    case Phase::Waiting:
    case Phase::Left:
      return;
  }
}

// Ctrl+A first: the raw REPL starts its line afresh, without the LED bytes that were on their way
// when Ctrl+C stopped the program.
std::string MicrobitLink::leaving_code() const {
  return std::string(kCtrlA) + microbit_leaving_code(options_.pins) + std::string(kCtrlD);
}

void MicrobitLink::send_paced(std::string code, Phase phase, std::int64_t now_ns) {
  code_ = std::move(code);
  code_sent_ = 0;
  enter(phase, now_ns, 0);
  on_timeout(now_ns);
}

bool MicrobitLink::send_chunk(std::int64_t now_ns) {
  const std::size_t size = std::min(kChunkBytes, code_.size() - code_sent_);
  send(std::string_view(code_).substr(code_sent_, size));
  code_sent_ += size;
  phase_deadline_ns_ = now_ns + options_.timings.chunk_interval_ns;
  return code_sent_ == code_.size();
}

void MicrobitLink::on_timeout(std::int64_t now_ns) {
  const MicrobitTimings& timings = options_.timings;
  switch (phase_) {
    case Phase::Interrupting:
      send(kCtrlA);
      enter(Phase::EnteringRaw, now_ns, timings.answer_wait_ns);
      return;
    case Phase::SendingCode:
      if (send_chunk(now_ns)) enter(Phase::Starting, now_ns, timings.answer_wait_ns);
      return;
    case Phase::LeavingClearing:
      if (send_chunk(now_ns)) enter(Phase::LeavingCleared, now_ns, timings.leave_step_wait_ns);
      return;
    case Phase::EnteringRaw:
    case Phase::Starting:
      if (silent_ || now_ns - attempt_began_ns_ >= timings.give_up_ns) {
        silent_ = true;
        enter(Phase::Waiting, now_ns, timings.retry_interval_ns);
      } else {
        try_again(now_ns);
      }
      return;
    case Phase::Running:
      // A value went unanswered: the board went quiet, or reset into the learner's program.
      silent_ = true;
      try_again(now_ns);
      return;
    case Phase::Waiting:
      attempt_began_ns_ = now_ns;
      try_again(now_ns);
      return;
    case Phase::LeavingStop:
      send_paced(leaving_code(), Phase::LeavingClearing, now_ns);
      return;
    case Phase::LeavingCleared:
      send(kCtrlB);
      enter(Phase::LeavingRaw, now_ns, timings.leave_step_wait_ns);
      return;
    case Phase::LeavingRaw:
      send(kCtrlD);
      enter(Phase::LeavingReset, now_ns, timings.leave_step_wait_ns);
      return;
    case Phase::LeavingReset:
      enter(Phase::Left, now_ns, 0);
      return;
    case Phase::Left:
      return;
  }
}

void MicrobitLink::advance(std::int64_t now_ns) {
  if (const auto deadline = next_deadline_ns(); deadline && now_ns >= *deadline) on_timeout(now_ns);
}

std::optional<std::int64_t> MicrobitLink::next_deadline_ns() const {
  if (phase_ == Phase::Left) return std::nullopt;
  if (phase_ == Phase::Running) return values_.deadline_ns();
  return phase_deadline_ns_;
}

bool MicrobitLink::leave(std::int64_t now_ns) {
  if (phase_ >= Phase::LeavingStop) return phase_ != Phase::Left;
  // A board where MicroPython never answered was left as it was.
  if (!answered_) {
    enter(Phase::Left, now_ns, 0);
    return false;
  }
  send(kCtrlC);
  enter(Phase::LeavingStop, now_ns, options_.timings.leave_step_wait_ns);
  return true;
}

std::int64_t MicrobitLink::leave_wait_ns() const {
  // Its four steps, each given up on after its own wait, the chunks, and a little more.
  return 4 * options_.timings.leave_step_wait_ns + 200'000'000;
}

// The firmware that this link speaks to, even before it answered: "MicroPython on DEVICE" is
// what is in use until the board is found silent.
std::string MicrobitLink::firmware() const {
  return "MicroPython";
}

std::string MicrobitLink::refusal(const std::string& device) const {
  return translation::fill(
      _("no MicroPython answers on %s: to put MicroPython on the micro:bit, copy a MicroPython "
        ".hex file onto its MICROBIT drive (for the first micro:bit, Debian's package "
        "firmware-microbit-micropython has one: /usr/share/firmware-microbit-micropython/"
        "firmware.hex)"),
      {device});
}

std::string MicrobitLink::silence(const std::string& device) const {
  if (answered_) return {};
  return refusal(device) + _("; the micro:bit is asked again once a second");
}

LedBoardLink::State MicrobitLink::state() const {
  if (phase_ == Phase::Running) return State::Ready;
  return silent_ ? State::Silent : State::AwaitingHello;
}

bool MicrobitLink::settled() const {
  if (phase_ >= Phase::LeavingStop) return phase_ == Phase::Left;
  return phase_ == Phase::Running && values_.settled();
}

bool MicrobitLink::takes_a_frame() const {
  return phase_ == Phase::Running && values_.has_room();
}

}  // namespace pelimora::boards
