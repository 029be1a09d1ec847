#include "console/console.hpp"

#include <cmath>

#include "console/timer.hpp"

namespace pelimora {
namespace {

// The longest count of seconds that sleep_seconds times; above it, and at 0 or below, it
// waits for a key only.
constexpr std::int32_t kLongestTimedSleep = 131071;

// Rounds to the nearest whole number, halves to even, and checks the range on the double before
// any cast (NaN and infinities fail the check).
std::int32_t round_within(float value, double lowest, double highest,
                          const std::source_location& where) {
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (!(rounded >= lowest && rounded <= highest)) throw RunTimeError{ErrorCode::Overflow, where};
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

Console::Console(Platform& platform) : platform_(platform), screen_(platform) {}

void Console::run(const std::function<void()>& body) {
  try {
    body();
    common_ending();
  } catch (const RunTimeError& error) {
    stop_with_error(error);
  } catch (const BreakRequested&) {
    stop_on_break();
  } catch (const ProgramEnd&) {
    common_ending();
  }
}

void Console::receive_events() {
  while (keyboard_.takes_events()) {
    const auto event = platform_.poll_event();
    if (!event) return;
    keyboard_.receive(*event);
  }
}

bool Console::receive_until_key_down() {
  while (const auto event = platform_.poll_event()) {
    if (keyboard_.receive(*event)) return true;
  }
  return false;
}

void Console::wait_platform(std::optional<std::int64_t> deadline_ns) {
  screen_.present();
  if (platform_.wait_event(deadline_ns) == WaitOutcome::InputEnded) throw ProgramEnd{};
}

KeyEntry Console::wait_for_entry() {
  receive_events();
  while (keyboard_.empty()) {
    wait_platform(std::nullopt);
    receive_events();
  }
  return *keyboard_.take();
}

KeyEntry Console::next_line_key() {
  while (true) {
    statement_step();
    if (const auto entry = keyboard_.take()) return *entry;
    wait_platform(std::nullopt);
  }
}

std::string Console::read_char() {
  const KeyEntry entry = wait_for_entry();
  const auto code = entry.kind == KeyEntry::Kind::Character ? entry.code : std::uint8_t{0};
  return std::string(1, static_cast<char>(code));
}

std::string Console::poll_key() {
  receive_events();
  screen_.present();
  while (const auto entry = keyboard_.take()) {
    switch (entry->kind) {
      case KeyEntry::Kind::Character:
        return std::string(1, static_cast<char>(entry->code));
      case KeyEntry::Kind::Extended:
        return std::string{'\0', static_cast<char>(entry->code)};
      case KeyEntry::Kind::Break:
        break;
    }
  }
  // A loop that polls for a key that can never come would run for ever.
  if (platform_.input_ended()) throw ProgramEnd{};
  return {};
}

void Console::sleep_seconds(std::int32_t seconds) {
  // Keys received before the wait began are not the key press that ends it.
  receive_events();
  std::optional<std::int64_t> deadline_ns;
  if (seconds >= 1 && seconds <= kLongestTimedSleep) {
    const std::int64_t start_tick = timer::tick_at(platform_.elapsed_ns());
    deadline_ns = timer::tick_time_ns(start_tick + timer::ticks_for_seconds(seconds));
  }
  while (!deadline_ns || platform_.elapsed_ns() < *deadline_ns) {
    wait_platform(deadline_ns);
    if (receive_until_key_down()) return;
  }
}

void Console::wait_ignoring_keys(std::int64_t duration_ns) {
  const std::int64_t deadline_ns = platform_.elapsed_ns() + duration_ns;
  receive_events();
  while (platform_.elapsed_ns() < deadline_ns) {
    wait_platform(deadline_ns);
    // With the backlog full the keys that woke the wait are taken all the same, else they would
    // wake it again at once until its end.
    while (const auto event = platform_.poll_event()) keyboard_.receive(*event);
  }
}

// --- statements, port output and conversions

void Console::statement_step() {
  receive_events();
  if (keyboard_.take_pause_request()) {
    keyboard_.begin_pause();
    while (keyboard_.paused()) {
      wait_platform(std::nullopt);
      receive_events();
    }
  }
  if (keyboard_.take_echo_toggle()) screen_.set_printer_echo(!screen_.printer_echo());
}

void Console::write_leds(float value, float port_address, std::source_location where) {
  // The value is converted before the port, so an overflow in either writes nothing.
  const std::int16_t leds = to_int16(value, where);
  const std::uint16_t port = to_port_number(port_address, where);
  platform_.write_port(port, static_cast<std::uint8_t>(static_cast<std::uint16_t>(leds) & 0xFFu));
}

std::int16_t to_int16(float value, std::source_location where) {
  return static_cast<std::int16_t>(round_within(value, -32768.0, 32767.0, where));
}

std::uint16_t to_port_number(float value, std::source_location where) {
  const std::int32_t rounded = round_within(value, -32768.0, 65535.0, where);
  return static_cast<std::uint16_t>(rounded < 0 ? rounded + 65536 : rounded);
}

}  // namespace pelimora
