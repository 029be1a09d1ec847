#pragma once
// The keyboard buffer and the keyboard handling that fills it: what the PC's keyboard interrupt
// does with each key event, including the pause, printer-echo and break keys.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "console/platform.hpp"

namespace pelimora {

struct KeyEntry {
  enum class Kind : std::uint8_t { Character, Extended, Break };
  Kind kind = Kind::Character;
  std::uint8_t code = 0;  // the character, or the extended code
  friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

class Keyboard {
 public:
  // Keys waiting beyond this many are left with the platform until the program reads some, so
  // that a flood of keys keeps memory bounded; none is lost.
  static constexpr std::size_t kBacklog = 4096;

  // Handles one event as the keyboard interrupt would. Returns true for a key press that a
  // timed wait counts (any key going down, modifier keys alone included).
  bool receive(const KeyEvent& event);

  bool empty() const { return buffer_.empty(); }
  std::size_t size() const { return buffer_.size(); }
  // True while receive() may take more events: the backlog has room, or a pause (which keeps no
  // key) waits for its end.
  bool takes_events() const { return paused_ || buffer_.size() < kBacklog; }
  std::optional<KeyEntry> take();
  void discard_all() { buffer_.clear(); }

  // Requests recorded by receive() for statement_step.
  bool take_pause_request();
  bool take_echo_toggle();

  // While the pause lasts, receive() ends it at the first key that may end it and drops that key.
  void begin_pause() { paused_ = true; }
  bool paused() const { return paused_; }

 private:
  std::deque<KeyEntry> buffer_;
  bool pause_requested_ = false;
  bool echo_toggle_requested_ = false;
  bool paused_ = false;
};

}  // namespace pelimora
