// The whole program on the scripted platform, driven by arbitrary key events at arbitrary times:
// the start-up dialogue, the menu and every activity. A run goes on until its keys are used up
// and the program waits for a key, or until a fixed budget of virtual time and platform calls
// is spent (the chaser, say, runs until a key). No run may crash, trip a sanitizer, or call the
// platform without end while its clock stands still (a busy loop that draws or prints without
// bound); a run that stops calling the platform at all is a hang that libFuzzer reports.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/run_program.hpp"
#include "platform/scripted/scripted_platform.hpp"

namespace {

using pelimora::KeyEvent;
using pelimora::Platform;
using pelimora::WaitOutcome;
using pelimora::scripted::ScriptedPlatform;

constexpr std::int64_t kMsNs = 1'000'000;
constexpr long kCallBudget = 200'000;
constexpr std::int64_t kTimeBudgetNs = 3'600'000 * kMsNs;
// Calls in a row that a run may make while no virtual time passes: a screen line printed with
// the echo on is 80 calls, a whole screen redrawn a few dozen.
constexpr long kMostCallsWithoutTime = 20'000;

void require(bool condition) {
  if (!condition) std::abort();
}

// Thrown from a platform call once the budget is spent: unwinds the run to the fuzzer.
struct BudgetSpent {};

// The scripted platform, with every call counted against the budget.
class BudgetedPlatform final : public Platform {
 public:
  explicit BudgetedPlatform(ScriptedPlatform& inner) : inner_(inner) {}

  std::int64_t elapsed_ns() override { return count(), inner_.elapsed_ns(); }
  pelimora::TimeOfDay time_of_day() override { return count(), inner_.time_of_day(); }
  std::optional<KeyEvent> poll_event() override { return count(), inner_.poll_event(); }
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override {
    return count(), inner_.wait_event(deadline_ns);
  }
  bool console_redirected() override { return count(), inner_.console_redirected(); }
  bool input_ended() override { return count(), inner_.input_ended(); }
  void show(const pelimora::ScreenView& view) override { count(), inner_.show(view); }
  void bell() override { count(), inner_.bell(); }
  void write_port(std::uint16_t port, std::uint8_t value) override {
    count(), inner_.write_port(port, value);
  }
  void printer_begin() override { count(), inner_.printer_begin(); }
  void printer_write(std::uint8_t byte) override { count(), inner_.printer_write(byte); }
  void printer_end() override { count(), inner_.printer_end(); }

 private:
  void count() {
    const std::int64_t now = inner_.now_ns();
    calls_without_time_ = now == last_now_ ? calls_without_time_ + 1 : 0;
    last_now_ = now;
    require(calls_without_time_ <= kMostCallsWithoutTime);
    // Once only: the calls made while the run unwinds go through.
    if (!spent_ && (++calls_ > kCallBudget || now > kTimeBudgetNs)) {
      spent_ = true;
      throw BudgetSpent{};
    }
  }

  ScriptedPlatform& inner_;
  long calls_ = 0;
  bool spent_ = false;
  std::int64_t last_now_ = -1;
  long calls_without_time_ = 0;
};

// Two bytes a key: the first picks the kind of key and its modifiers, the second its code.
std::vector<KeyEvent> key_from(std::uint8_t kind, std::uint8_t code) {
  const auto modifiers = static_cast<std::uint8_t>((kind >> 3) & 7);
  const std::uint16_t extended = static_cast<std::uint16_t>(0xE000 | code);
  switch (kind & 7) {
    case 1:
      return pelimora::scripted::plain_key(code, modifiers);
    case 2:
      return pelimora::scripted::plain_key(extended, modifiers);
    case 3:
      return pelimora::scripted::character_key(code, modifiers);
    case 4:  // a key held down (a modifier alone, say)
      return {KeyEvent{true, code, 0, modifiers}};
    case 5:
      return {KeyEvent{false, code, 0, modifiers}};
    default:
      return pelimora::scripted::character_key(code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A header: whether the address dialogue is answered first, and the time of day (the word
  // game's seed).
  if (size < 3) return 0;
  ScriptedPlatform script;
  if ((data[0] & 1) != 0) script.type("888\r");
  script.set_time_of_day({data[1] % 24, data[2] % 60, data[0] % 60, data[1] % 100});
  // Then three bytes an event: kind, code and when. A "when" below 128 gives the key the next
  // time the program waits; from 128 it comes at a later virtual time, up to 16 s after the
  // one before.
  std::int64_t time_ns = 0;
  for (std::size_t i = 3; i + 2 < size; i += 3) {
    const std::vector<KeyEvent> keys = key_from(data[i], data[i + 1]);
    const int when = data[i + 2];
    if (when < 128) {
      script.when_waiting(keys);
    } else {
      time_ns += std::int64_t{when - 128} * (when - 128) * kMsNs;
      script.at(time_ns, keys);
    }
  }

  BudgetedPlatform platform(script);
  try {
    pelimora::run_program(platform);
  } catch (const BudgetSpent&) {
    return 0;
  }
  const auto& view = script.view();
  require(view.cursor_row >= 1 && view.cursor_row <= pelimora::kScreenRows);
  require(view.cursor_column >= 1 && view.cursor_column <= pelimora::kScreenColumns + 1);
  return 0;
}
