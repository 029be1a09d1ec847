#include "platform/sessions/session_replay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelimora::sessions {
namespace {

constexpr std::uint16_t kEscapeScan = 0x01;
constexpr std::uint16_t kRightScan = 0xE04D;
// A program that polls without waiting looks at the viewer's keys this often.
constexpr std::uint32_t kPollsPerViewerLook = 256;

}  // namespace

SessionReplay::SessionReplay(Platform& inner, Recording recording, std::optional<double> speed)
    : ForwardingPlatform(inner), recording_(std::move(recording)), speed_(speed) {}

TimeOfDay SessionReplay::time_of_day() {
  // A recording cut short by a crash may lack the last ones: the start's plus the clock then.
  if (next_time_ < recording_.times.size()) return recording_.times[next_time_++];
  return time_of_day_at(recording_.header.start_time, tick_);
}

std::optional<KeyEvent> SessionReplay::poll_event() {
  ++tick_;
  if (++polls_since_viewer_ >= kPollsPerViewerLook) serve_viewer();
  if (!keys_left()) {
    const bool ends_here = recording_.end != SessionEnd::Closed && recording_.end_tick;
    if (ends_here && tick_ > *recording_.end_tick) finish();
    return std::nullopt;
  }
  if (recording_.keys[next_].tick > tick_) return std::nullopt;
  if (std::exchange(to_next_key_, false)) paused_ = true;
  return recording_.keys[next_++].event;
}

WaitOutcome SessionReplay::wait_event(std::optional<std::int64_t> deadline_ns) {
  const std::optional<std::int64_t> until = deadline_tick(deadline_ns);
  if (until && *until <= tick_) return WaitOutcome::Ready;
  if (keys_left()) {
    // The live wait ended just before the key's tick, or timed out first.
    const std::int64_t before_key = recording_.keys[next_].tick - 1;
    advance_to(!until || before_key <= *until ? std::max(tick_, before_key) : *until);
    return WaitOutcome::Ready;
  }
  const std::optional<std::int64_t> end = recording_.end_tick;
  if (end && recording_.end == SessionEnd::Closed && (!until || *end < *until)) {
    advance_to(std::max(tick_, *end));
    return WaitOutcome::InputEnded;
  }
  // With nothing more recorded, the program is left where the learner's run ended.
  if (!until) finish();
  if (end && *until > *end) {
    advance_to(std::max(tick_, *end));
    finish();
  }
  advance_to(*until);
  return WaitOutcome::Ready;
}

bool SessionReplay::input_ended() {
  return recording_.end == SessionEnd::InputEnded && !keys_left() &&
         tick_ >= recording_.end_tick.value_or(0);
}

void SessionReplay::advance_to(std::int64_t tick) {
  serve_viewer();
  while (tick_ < tick) {
    if (paused_) {
      // A viewer whose input has ended cannot go on from a pause.
      if (inner().wait_event(std::nullopt) == WaitOutcome::InputEnded) paused_ = false;
      serve_viewer();
      continue;
    }
    if (!speed_ || to_next_key_) {
      tick_ = tick;
      break;
    }
    const std::int64_t start_ns = inner().elapsed_ns();
    const auto left_ns = static_cast<std::int64_t>(
        std::ceil(static_cast<double>((tick - tick_) * kNsPerTick) / *speed_));
    inner().wait_event(start_ns + left_ns);
    const std::int64_t passed_ns = inner().elapsed_ns() - start_ns;
    if (passed_ns >= left_ns) {
      tick_ = tick;
    } else {
      const auto passed_ticks =
          static_cast<std::int64_t>(static_cast<double>(passed_ns) * *speed_ / kNsPerTick);
      tick_ = std::min(tick, tick_ + passed_ticks);
    }
    serve_viewer();
  }
}

void SessionReplay::serve_viewer() {
  polls_since_viewer_ = 0;
  while (const std::optional<KeyEvent> key = inner().poll_event()) {
    if (!key->pressed) continue;
    if (key->scan_code == kEscapeScan) finish();
    if (key->scan_code == kRightScan) {
      to_next_key_ = true;
      paused_ = false;
    } else if (key->character == ' ') {
      paused_ = !paused_;
    } else if (key->character == '+') {
      speed_ = speed_ && *speed_ < kFastestPacedReplay ? std::optional(*speed_ * 2) : std::nullopt;
    } else if (key->character == '-') {
      speed_ = speed_ ? std::max(kSlowestReplay, *speed_ / 2) : kFastestPacedReplay;
    }
  }
}

}  // namespace pelimora::sessions
