/*
 * Writes a whole buffer, looping over partial writes.
 */
#include "platform/posix/fd_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pelimora::posix {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // A full non-blocking descriptor is waited for without a time limit, not retried in a busy
      // loop.
      pollfd writable{fd, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else if (n == 0) {
      // Retrying could loop forever.
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace pelimora::posix
