#pragma once
// The console runtime of one run: screen, keyboard, timer waits, port output and the stops.
// Everything a program needs from its console goes through one Console object.

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "console/keyboard.hpp"
#include "console/platform.hpp"
#include "console/screen.hpp"
#include "console/stops.hpp"

namespace pelimora {

class Console {
 public:
  explicit Console(Platform& platform);

  Platform& platform() { return platform_; }
  Screen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }

  // Runs a program body and handles its ending: the error report or the break message with the
  // closing wait, then the common ending. Every way out of a program ends the run the same way,
  // so it has no status to give.
  void run(const std::function<void()>& body);

  // --- screen
  void clear_screen() { screen_.clear_screen(); }
  void set_color(int foreground, std::source_location where = std::source_location::current()) {
    screen_.set_color(foreground, where);
  }
  void locate(int row, int column, std::source_location where = std::source_location::current()) {
    screen_.locate(row, column, where);
  }
  void print_string(std::string_view text, PrintEnd end) { screen_.print_string(text, end); }
  void print_number(float value, PrintEnd end) { screen_.print_number(value, end); }

  // --- keyboard input and waits
  void input_number(std::string_view prompt, float& target);
  void input_string(std::string_view prompt, std::string& target);
  std::string read_line();
  std::string read_char();
  std::string poll_key();
  void sleep_seconds(std::int32_t seconds);

  // The next key for the line editor, waiting for one while serving statement_step.
  KeyEntry next_line_key();
  // Waits the given time; keys pressed meanwhile reach the buffer but do not end the wait.
  void wait_ignoring_keys(std::int64_t duration_ns);
  // Takes in every key event that the platform has received.
  void receive_events();

  // --- port output and stops
  void write_leds(float value, float port_address,
                  std::source_location where = std::source_location::current());
  void statement_step();
  [[noreturn]] void end_program();

 private:
  // Waits for the platform, ending the program when no input can come any more.
  void wait_platform(std::optional<std::int64_t> deadline_ns);
  // Takes in events up to the first key going down; true if there was one.
  bool receive_until_key_down();
  // Waits for a buffer entry and takes it, without statement_step.
  KeyEntry wait_for_entry();
  void stop_with_error(const RunTimeError& error);
  void stop_on_break();
  void exit_prompt();
  void common_ending();

  Platform& platform_;
  Screen screen_;
  Keyboard keyboard_;
};

// Conversions of single-precision values to 16-bit integers, rounding halves to even; both
// throw RunTimeError(Overflow) outside their range.
std::int16_t to_int16(float value, std::source_location where = std::source_location::current());
std::uint16_t to_port_number(float value,
                             std::source_location where = std::source_location::current());

}  // namespace pelimora
