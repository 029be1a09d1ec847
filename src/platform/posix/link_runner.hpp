#pragma once
// Runs a serial protocol's logic (a LinkProtocol) over a file descriptor, a tty most often: the
// bytes that come are handed to it with the monotonic time, what it sends is written as the
// descriptor takes it, and the wait in between is a poll until its next deadline.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/boards/byte_link.hpp"
#include "platform/posix/clock.hpp"

namespace pelimora::posix {

// The descriptor failed, or the peer hung up; what() says which, with the system's reason.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a protocol sends, for a non-blocking descriptor: written at once as far as it goes, the
// rest kept until the descriptor takes more.
class FdByteSink : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  void send(std::span<const std::uint8_t> bytes) override;
  // Writes what is kept, as far as the descriptor takes it. Throws LinkError.
  void flush();
  bool empty() const { return pending_.empty(); }
  // Forgets what was not written yet (the line is being reset).
  void discard() { pending_.clear(); }

 private:
  int fd_;
  std::vector<std::uint8_t> pending_;
};

enum class LinkEnd { Finished, DeadlinePassed };

// Runs `protocol` on `fd` (non-blocking), whose bytes out go through `sink`, until `finished`
// holds or the clock reaches deadline_ns. Throws LinkError on a failure or a hang-up.
LinkEnd run_link(int fd, FdByteSink& sink, LinkProtocol& protocol,
                 const std::function<bool()>& finished, const MonotonicClock& clock,
                 std::int64_t deadline_ns);

}  // namespace pelimora::posix
