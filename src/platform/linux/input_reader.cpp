/*
 * A background thread moves bytes from the input into a shared string, and take() moves them out
 * on the program's side. The mutex guards that string and the end flag. Three eventfds do the
 * waking: one tells the program there is news, one tells a thread held up by a full queue that
 * there is room, and one ends the thread.
 */
#include "platform/linux/input_reader.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/posix/resource_error.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::linux_platform {
namespace {

int make_eventfd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0)
    throw posix::resource_error(_("cannot make the keyboard reader's wake-up (eventfd)"), errno);
  return fd;
}

void signal_eventfd(int fd) {
  const std::uint64_t one = 1;
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// One read sets the counter back to zero, however many signals had added up; on a zero counter it
// fails with EAGAIN and the loop ends.
void clear_eventfd(int fd) {
  std::uint64_t count = 0;
  while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace

InputReader::InputReader(int input_fd)
    : input_fd_(input_fd),
      ready_fd_(make_eventfd()),
      stop_fd_(make_eventfd()),
      room_fd_(make_eventfd()) {
  thread_ = std::thread([this] { run(); });
}

InputReader::~InputReader() {
  // The thread's poll has no timeout, so without this signal the join could wait forever.
  signal_eventfd(stop_fd_);
  thread_.join();
  ::close(ready_fd_);
  ::close(stop_fd_);
  ::close(room_fd_);
}

bool InputReader::take(std::string& out) {
  const std::lock_guard lock(mutex_);
  // Checked before the clear below: only a full queue makes the thread wait on room_fd_.
  if (bytes_.size() >= kBufferLimit) signal_eventfd(room_fd_);
  out += bytes_;
  bytes_.clear();
  news_.store(false, std::memory_order_release);
  // Cleared under the lock, so a signal for bytes added later cannot be wiped out with this one.
  clear_eventfd(ready_fd_);
  return ended_;
}

void InputReader::run() {
  std::array<char, kBufferLimit> buffer{};
  for (;;) {
    std::size_t room = 0;
    {
      const std::lock_guard lock(mutex_);
      room = kBufferLimit - bytes_.size();
    }
    // A full queue waits for the program to take it; the input is not read meanwhile.
    std::array<pollfd, 2> fds{
        {{room > 0 ? input_fd_ : room_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    if (room == 0) {
      clear_eventfd(room_fd_);
      continue;
    }
    // Only this thread adds bytes, so the room measured earlier can only have grown: with 4000
    // queued it reads at most 96.
    const ssize_t n = ::read(input_fd_, buffer.data(), room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    const std::lock_guard lock(mutex_);
    if (n <= 0) {
      ended_ = true;
    } else {
      bytes_.append(buffer.data(), static_cast<std::size_t>(n));
    }
    news_.store(true, std::memory_order_release);
    signal_eventfd(ready_fd_);
    if (ended_) return;
  }
  const std::lock_guard lock(mutex_);
  ended_ = true;
  news_.store(true, std::memory_order_release);
  signal_eventfd(ready_fd_);
}

}  // namespace pelimora::linux_platform
