#pragma once
// Writes into a pipe or a terminal and waits for a child, each within a deadline: a peer that
// stops reading, or a program that never ends, fails the test instead of blocking it for ever.

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

namespace pelimora::testing {

// The milliseconds left until `end`, for poll (0 once it has passed).
inline int milliseconds_until(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes all of `bytes` to `fd` (made non-blocking) unless `limit` passes first, or the reader
// has gone; true when all went.
inline bool write_within(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, milliseconds_until(end)) <= 0) return false;
  }
  return true;
}

// The wait status of the child `pid` once it has ended, or nothing if it has not ended within
// `limit` (it is left running: the caller says what failed, then ends it).
inline std::optional<int> wait_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // A pidfd becomes readable when the child ends; where there is none, a look every 10 ms.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::optional<int> ended;
  for (;;) {
    int status = 0;
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      ended = status;
      break;
    }
    if (waited < 0 && errno != EINTR) break;
    const int left = milliseconds_until(end);
    if (left == 0) break;
    pollfd child{pidfd, POLLIN, 0};
    ::poll(&child, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? left : std::min(left, 10));
  }
  if (pidfd >= 0) ::close(pidfd);
  return ended;
}

}  // namespace pelimora::testing
