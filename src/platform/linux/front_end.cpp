#include "platform/linux/front_end.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace pelimora::linux_platform {
namespace {

constexpr std::int64_t kEarlyWakeDivisor = 500;

}  // namespace

void block_until(const HostServices& host, int input_fd, std::optional<std::int64_t> deadline_ns) {
  std::array<pollfd, 2> fds{{{host.signals.wake_fd(), POLLIN, 0}, {input_fd, POLLIN, 0}}};
  const nfds_t count = input_fd >= 0 ? 2 : 1;
  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (deadline_ns) {
    std::int64_t left = std::max<std::int64_t>(0, *deadline_ns - host.clock.elapsed_ns());
    // The kernel lets a poll timeout run late by a thousandth of its length (1 ms on a second):
    // wake a little early instead, and the caller's next, short wait ends on time.
    left -= left / kEarlyWakeDivisor;
    timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    timeout_pointer = &timeout;
  }
  if (::ppoll(fds.data(), count, timeout_pointer, nullptr) > 0 && fds[0].revents != 0) {
    host.signals.drain_wake_fd();
  }
}

}  // namespace pelimora::linux_platform
