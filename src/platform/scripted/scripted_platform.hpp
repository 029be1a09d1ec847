#pragma once
// A platform for tests: a virtual clock that moves only through the platform, key events
// scripted at virtual times or for the next time the program waits, and records of every
// effect. A run of any length takes milliseconds.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"

namespace pelimora::scripted {

// Virtual time that each poll and each port write costs, so that loops that never wait still
// let time pass.
inline constexpr std::int64_t kCallCostNs = 1000;

struct LedWrite {
  std::int64_t time_ns;
  std::uint16_t port;
  std::uint8_t value;
  friend bool operator==(const LedWrite&, const LedWrite&) = default;
};

// Key events for a character key (press then release), with the scan code of a US layout.
std::vector<KeyEvent> character_key(std::uint8_t character, std::uint8_t modifiers = 0);
// Press then release of a key without a character.
std::vector<KeyEvent> plain_key(std::uint16_t scan_code, std::uint8_t modifiers = 0);

class ScriptedPlatform final : public Platform {
 public:
  // --- script
  // Events delivered when the virtual clock reaches the given time.
  void at(std::int64_t time_ns, const std::vector<KeyEvent>& events);
  // Events delivered, at the current virtual time, the next time the program blocks waiting
  // with nothing else to receive; each call makes one such step, taken in order. A timed wait
  // takes steps too, before its clock runs on: such keys cut a sleep short at once, and a wait
  // that keys do not end takes every step left. Use at() for keys that must come later.
  void when_waiting(const std::vector<KeyEvent>& events);
  // An action run at the next such step instead of keys (to look at the screen, say).
  void when_waiting(std::function<void()> action);
  // Types a code page 437 text, one key per step ("\r" is Enter).
  void type(std::string_view text);

  // Moves the clock on at once, as while the process is stopped (a job stopped and continued):
  // the program sees the time gone at its next look at the clock.
  void pass_time(std::int64_t duration_ns);

  void set_time_of_day(TimeOfDay time) { time_of_day_ = time; }
  void set_redirected(bool redirected) { redirected_ = redirected; }

  // --- records
  std::int64_t now_ns() const { return now_ns_; }
  const std::vector<LedWrite>& led_writes() const { return led_writes_; }
  const std::string& printer_output() const { return printer_output_; }
  int printer_jobs() const { return printer_jobs_; }
  int bells() const { return bells_; }
  // True once the program has waited without a deadline with nothing left in the script (the
  // wait then ends the input for good).
  bool script_exhausted() const { return script_exhausted_; }

  // The screen as last shown.
  const ScreenView& view() const { return view_; }
  Cell cell(int row, int column) const;
  // Row text as code page 437 bytes (80 of them), or with trailing blanks removed.
  std::string row(int row) const;
  std::string trimmed_row(int row) const;
  // The screen's rows 1..25 as UTF-8 with trailing blanks removed, one line each.
  std::string text() const;

  // --- Platform
  std::int64_t elapsed_ns() override;
  TimeOfDay time_of_day() override { return time_of_day_; }
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool console_redirected() override { return redirected_; }
  bool input_ended() override;
  void show(const ScreenView& view) override;
  void bell() override { ++bells_; }
  void write_port(std::uint16_t port, std::uint8_t value) override;
  void printer_begin() override;
  void printer_write(std::uint8_t byte) override;
  void printer_end() override;

 private:
  struct TimedEvent {
    std::int64_t time_ns;
    KeyEvent event;
  };
  struct WaitStep {
    std::vector<KeyEvent> events;
    std::function<void()> action;
  };

  // Moves the timed events whose time has come to the ready events.
  void release_due_events();

  std::int64_t now_ns_ = 0;
  std::deque<TimedEvent> timed_;  // kept in time order
  std::deque<WaitStep> wait_steps_;
  std::deque<KeyEvent> ready_;
  TimeOfDay time_of_day_{};
  bool redirected_ = false;
  ScreenView view_{};
  CellGrid shown_cells_{};  // a copy, so that the last screen outlives the run
  std::vector<LedWrite> led_writes_;
  std::string printer_output_;
  int printer_jobs_ = 0;
  bool printer_open_ = false;
  int bells_ = 0;
  bool script_exhausted_ = false;
};

}  // namespace pelimora::scripted
