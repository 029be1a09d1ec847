#pragma once
// The LED log of a run on the page: the latest LED writes, up to a bound, saved on request in
// the --led-log line format. The chaser writes hundreds of thousands of bytes a second, so the
// oldest writes make room for new ones and are counted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelimora::web {

// About 9 MB held: some seconds of the chaser at full speed, hours of any other activity.
inline constexpr std::size_t kLedLogCapacity = std::size_t{1} << 20;

class LedLogRing {
 public:
  explicit LedLogRing(std::size_t capacity = kLedLogCapacity) : capacity_(capacity) {}

  void append(std::int64_t elapsed_ns, std::uint8_t byte);
  // The lines held, oldest first.
  std::string text() const;
  // How many writes made room for newer ones.
  std::uint64_t dropped() const { return dropped_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
  std::vector<std::int64_t> times_ns_;
  std::vector<std::uint8_t> bytes_;
  std::size_t oldest_ = 0;  // where the oldest write is once the ring is full
  std::uint64_t dropped_ = 0;
};

}  // namespace pelimora::web
