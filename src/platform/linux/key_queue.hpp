#pragma once
// The keys received and not yet handed to the program. Keys from a terminal are handed over as
// soon as the program asks. Keys from redirected input are all there at once, so they are handed
// over one at a time: one for each look at the keyboard (a poll that found none comes between
// two), so that a wait that starts after a look still ends on the next key, as it would on a
// keyboard.

#include <cstddef>
#include <deque>
#include <optional>

#include "console/platform.hpp"

namespace pelimora::linux_platform {

class KeyQueue {
 public:
  // Past this many keys no more input is taken in (see has_room): the input reader's queue then
  // fills and the bytes wait in the kernel.
  static constexpr std::size_t kCapacity = 4096;

  explicit KeyQueue(bool one_per_look) : one_per_look_(one_per_look) {}

  void push(const KeyEvent& key) { keys_.push_back(key); }
  bool empty() const { return keys_.empty(); }
  bool has_room() const { return keys_.size() < kCapacity; }

  std::optional<KeyEvent> poll() {
    if (keys_.empty() || (one_per_look_ && handed_over_)) {
      handed_over_ = false;
      return std::nullopt;
    }
    handed_over_ = true;
    const KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // The program waits: it has looked, so the next poll hands over a key.
  bool ready_for_wait() {
    handed_over_ = false;
    return !keys_.empty();
  }

 private:
  bool one_per_look_;
  bool handed_over_ = false;
  std::deque<KeyEvent> keys_;
};

}  // namespace pelimora::linux_platform
