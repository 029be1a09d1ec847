/*
 * Plays scripted keys to the program on a virtual clock and records what the program puts out.
 * Events wait in timed_ or wait_steps_, pass through ready_ and leave it one at a time in
 * poll_event(). wait_event() does not sleep: it chooses what would end the wait first and, where
 * that lies in the future, sets the clock to it.
 */
#include "platform/scripted/scripted_platform.hpp"

#include <algorithm>

#include "console/cp437.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::scripted {
namespace {

std::string without_trailing_blanks(std::string text) {
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

void ScriptedPlatform::at(std::int64_t time_ns, const std::vector<KeyEvent>& events) {
  for (const auto& event : events) {
    // After every event of the same time already scripted, so that events keep their order.
    const auto place = std::upper_bound(
        timed_.begin(), timed_.end(), time_ns,
        [](std::int64_t time, const TimedEvent& timed) { return time < timed.time_ns; });
    timed_.insert(place, TimedEvent{time_ns, event});
  }
}

void ScriptedPlatform::when_waiting(const std::vector<KeyEvent>& events) {
  wait_steps_.push_back(WaitStep{events, {}});
}

void ScriptedPlatform::when_waiting(std::function<void()> action) {
  wait_steps_.push_back(WaitStep{{}, std::move(action)});
}

void ScriptedPlatform::type(std::string_view text) {
  for (const char c : text) when_waiting(character_key(static_cast<std::uint8_t>(c)));
}

void ScriptedPlatform::pass_time(std::int64_t duration_ns) {
  now_ns_ += duration_ns;
  release_due_events();
}

Cell ScriptedPlatform::cell(int row, int column) const {
  const bool on_screen = row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
  // Rows and columns count from 1: cell(1, 1) is element [0][0]. Before a screen is shown, a
  // default cell is returned.
  if (view_.cells == nullptr || !on_screen) return Cell{};
  return (*view_.cells)[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string ScriptedPlatform::row(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(cell(row, column).character);
  }
  return text;
}

std::string ScriptedPlatform::trimmed_row(int row) const {
  return without_trailing_blanks(this->row(row));
}

std::string ScriptedPlatform::text() const {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string line;
    for (const char code : this->row(r)) {
      // The cast keeps codes from 128 up from becoming negative indexes where char is signed.
      front_end::append_utf8(kCp437Glyphs[static_cast<unsigned char>(code)], line);
    }
    out += without_trailing_blanks(std::move(line));
    out += '\n';
  }
  return out;
}

std::int64_t ScriptedPlatform::elapsed_ns() {
  return now_ns_;
}

void ScriptedPlatform::release_due_events() {
  while (!timed_.empty() && timed_.front().time_ns <= now_ns_) {
    ready_.push_back(timed_.front().event);
    timed_.pop_front();
  }
}

std::optional<KeyEvent> ScriptedPlatform::poll_event() {
  // The cost is added before the release: a poll that starts at 0 already delivers an event
  // scripted for 1000 ns.
  now_ns_ += kCallCostNs;
  release_due_events();
  if (ready_.empty()) return std::nullopt;
  const KeyEvent event = ready_.front();
  ready_.pop_front();
  return event;
}

WaitOutcome ScriptedPlatform::wait_event(std::optional<std::int64_t> deadline_ns) {
  release_due_events();
  // Ready events and a deadline already reached end the wait without using up a step.
  if (!ready_.empty() || (deadline_ns && *deadline_ns <= now_ns_)) return WaitOutcome::Ready;
  if (!wait_steps_.empty()) {
    // The step is moved out of the deque before its action runs, so the action can itself script
    // more steps.
    WaitStep step = std::move(wait_steps_.front());
    wait_steps_.pop_front();
    if (step.action) step.action();
    ready_.insert(ready_.end(), step.events.begin(), step.events.end());
    return WaitOutcome::Ready;
  }
  // With the clock at 0, an event at 300 and a deadline of 500, the clock stops at 300. An event
  // exactly at the deadline is released further down, when the clock is set to the deadline.
  if (!timed_.empty() && (!deadline_ns || timed_.front().time_ns < *deadline_ns)) {
    now_ns_ = timed_.front().time_ns;
    release_due_events();
    return WaitOutcome::Ready;
  }
  if (!deadline_ns) {
    // No key, step or deadline is left that could end this wait, so the input ends instead of the
    // program hanging.
    script_exhausted_ = true;
    return WaitOutcome::InputEnded;
  }
  now_ns_ = *deadline_ns;
  release_due_events();
  return WaitOutcome::Ready;
}

bool ScriptedPlatform::input_ended() {
  return ready_.empty() && wait_steps_.empty() && timed_.empty();
}

void ScriptedPlatform::show(const ScreenView& view) {
  view_ = view;
  if (view.cells == nullptr) return;
  // view_ must point at the copy, since the caller's grid may change or go away after this call.
  shown_cells_ = *view.cells;
  view_.cells = &shown_cells_;
}

void ScriptedPlatform::write_port(std::uint16_t port, std::uint8_t value) {
  // The write is stamped before its own cost is added: two writes in a row from time 0 are
  // recorded at 0 and 1000.
  led_writes_.push_back(LedWrite{now_ns_, port, value});
  now_ns_ += kCallCostNs;
}

void ScriptedPlatform::printer_begin() {
  ++printer_jobs_;
  printer_open_ = true;
}

void ScriptedPlatform::printer_write(std::uint8_t byte) {
  printer_output_ += static_cast<char>(byte);
}

void ScriptedPlatform::printer_end() {
  printer_open_ = false;
}

}  // namespace pelimora::scripted
