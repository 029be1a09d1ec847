/*
 * Drives a LinkProtocol from a single thread with poll. Each round advances the protocol's timers,
 * checks for the end, sleeps until the nearest deadline or descriptor event, writes kept bytes and
 * hands over what was read. Bytes the descriptor would not take wait in FdByteSink, whose
 * emptiness decides whether the loop also polls for writing.
 */
#include "platform/posix/link_runner.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/front_end/deadlines.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::posix {
namespace {

// failure: the translated "... failed".
[[noreturn]] void fail(const char* failure, int error) {
  throw LinkError(translation::fill(_("%s: %s"), {failure, std::strerror(error)}));
}

}  // namespace

void FdByteSink::send(std::span<const std::uint8_t> bytes) {
  // Appended behind what is still kept, so bytes leave in the order they were sent.
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  flush();
}

void FdByteSink::flush() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) fail(_("write failed"), errno);
    written += static_cast<std::size_t>(n);
  }
  // After EAGAIN the unwritten tail moves to the front for the next flush.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
}

LinkEnd run_link(int fd, FdByteSink& sink, LinkProtocol& protocol,
                 const std::function<bool()>& finished, const MonotonicClock& clock,
                 std::int64_t deadline_ns) {
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    std::int64_t now = clock.elapsed_ns();
    protocol.advance(now);
    // Asked before the deadline, so a protocol that finishes just as time runs out still counts as
    // finished.
    if (finished()) return LinkEnd::Finished;
    if (now >= deadline_ns) return LinkEnd::DeadlinePassed;

    const std::int64_t wake = *front_end::earliest(protocol.next_deadline_ns(), deadline_ns);
    // Rounded up: a wake-up before the deadline would only poll again.
    const std::int64_t wait_ms = std::max<std::int64_t>(0, (wake - now + 999'999) / 1'000'000);
    // POLLOUT only while bytes are kept: an idle descriptor is mostly writable and would end each
    // poll at once.
    pollfd polled{fd, static_cast<short>(POLLIN | (sink.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&polled, 1, static_cast<int>(wait_ms)) < 0) {
      if (errno == EINTR) continue;
      fail(_("poll failed"), errno);
    }
    if ((polled.revents & POLLOUT) != 0) sink.flush();
    // Hang-ups and errors go on to read, whose result tells which it was.
    if ((polled.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A pseudo-terminal whose other end closed reads EIO; a tty that hung up reads nothing.
    if (n == 0 || (n < 0 && errno == EIO)) throw LinkError(_("the device hung up"));
    if (n < 0) fail(_("read failed"), errno);
    // Read again, since the poll may have slept for long.
    now = clock.elapsed_ns();
    protocol.received(std::span(buffer.data(), static_cast<std::size_t>(n)), now);
  }
}

}  // namespace pelimora::posix
