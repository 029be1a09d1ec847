#include "platform/leds/serial_output.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/linux/resource_error.hpp"

namespace pelimora::leds {
namespace {

using Clock = std::chrono::steady_clock;

// How long closing waits for the last byte to be acknowledged.
constexpr std::chrono::milliseconds kCloseWait{250};

int make_eventfd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0)
    throw linux_platform::resource_error("make the USB LED module's wake-up (eventfd)", errno);
  return fd;
}

// What an error of the device says: a tty that has hung up answers EIO, a USB device that has gone
// away ENXIO or ENODEV.
std::string device_failure(const std::string& path, int error) {
  if (error == EIO || error == ENXIO || error == ENODEV) return path + " hung up (unplugged?)";
  return path + " failed: " + std::strerror(error);
}

int milliseconds_until(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::max<std::int64_t>(0, left));
}

}  // namespace

SerialOutput::SerialOutput(SerialPort port, const SerialTimings& timings)
    : port_(std::move(port)), timings_(timings), wake_fd_(make_eventfd()) {
  thread_ = std::thread([this] { run(); });
}

SerialOutput::~SerialOutput() {
  stopping_.store(true);
  wake();
  thread_.join();
  ::close(wake_fd_);
}

void SerialOutput::write(std::uint16_t, std::uint8_t value) {
  if (failed_.load(std::memory_order_acquire)) {
    const std::lock_guard lock(failure_mutex_);
    throw DeviceError(failure_);
  }
  latest_.store(value);
  // Only a thread that waits for a byte needs waking; one waiting for an acknowledgement takes
  // the latest byte when it comes.
  // (A plain load first: the exchange, a locked operation, is only needed to wake it once.)
  if (idle_.load() && idle_.exchange(false)) wake();
}

void SerialOutput::wake() {
  const std::uint64_t one = 1;
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void SerialOutput::fail(std::string why) {
  {
    const std::lock_guard lock(failure_mutex_);
    failure_ = std::move(why);
  }
  failed_.store(true, std::memory_order_release);
}

void SerialOutput::run() {
  const int fd = port_.fd();
  SerialReplyReader reader;
  std::string unsent;         // bytes of the frame that the device has not taken yet
  int sent = -1;              // the byte of the last frame sent; -1: the board's LEDs are unknown
  int in_flight = 0;          // frames sent and not acknowledged
  Clock::time_point sent_at;  // of the last frame
  // Since when frames have gone unacknowledged, across frames sent again; kNever: none is.
  constexpr Clock::time_point kNever = Clock::time_point::max();
  Clock::time_point unanswered_since = kNever;
  std::optional<Clock::time_point> close_by;
  std::array<char, 256> buffer{};
  for (;;) {
    const int latest = latest_.load();
    if (unsent.empty() && in_flight < kSerialFramesInFlight && latest >= 0 && latest != sent) {
      const SerialFrame frame = led_write_frame(static_cast<std::uint8_t>(latest));
      unsent.assign(frame.begin(), frame.end());
      sent = latest;
      sent_at = Clock::now();
      if (in_flight++ == 0 && unanswered_since == kNever) unanswered_since = sent_at;
    }
    if (!unsent.empty()) {
      const ssize_t n = ::write(fd, unsent.data(), unsent.size());
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        return fail(device_failure(port_.path(), errno));
      if (n > 0) unsent.erase(0, static_cast<std::size_t>(n));
    }
    if (stopping_.load()) {
      if (!close_by) close_by = Clock::now() + kCloseWait;
      if ((latest == sent && in_flight == 0) || Clock::now() >= *close_by) return;
    }

    // Waits for an acknowledgement, for room in the device, for a byte to send, or for the end.
    const bool can_send = unsent.empty() && in_flight < kSerialFramesInFlight;
    if (can_send) {
      idle_.store(true);
      if (latest_.load() != sent && latest_.load() >= 0) {
        idle_.store(false);
        continue;
      }
    }
    std::optional<Clock::time_point> until = close_by;
    if (in_flight > 0) {
      const auto resend_at = sent_at + timings_.ack_wait;
      until = until ? std::min(*until, resend_at) : resend_at;
    }
    std::array<pollfd, 2> fds{{{fd, static_cast<short>(POLLIN | (unsent.empty() ? 0 : POLLOUT)), 0},
                               {wake_fd_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), until ? milliseconds_until(*until) : -1);
    idle_.store(false);
    if (ready < 0 && errno != EINTR) return fail(device_failure(port_.path(), errno));
    if (fds[1].revents != 0) {
      std::uint64_t count = 0;
      while (::read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n == 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
        return fail(device_failure(port_.path(), EIO));
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        return fail(device_failure(port_.path(), errno));
      if (n > 0) {
        const auto replies =
            reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (replies.acks > 0) {
          in_flight = std::max(0, in_flight - replies.acks);
          unanswered_since = in_flight > 0 ? Clock::now() : kNever;
        }
        // The board started again (its reset button, a brown-out): its LEDs are off.
        if (replies.hello) {
          in_flight = 0;
          sent = -1;
          unanswered_since = kNever;
        }
      }
    }
    const auto now = Clock::now();
    if (unanswered_since != kNever && now - unanswered_since >= timings_.silence_limit) {
      return fail(port_.path() + " no longer answers");
    }
    // A frame lost on the line: the latest byte goes again.
    if (in_flight > 0 && now - sent_at >= timings_.ack_wait) {
      in_flight = 0;
      sent = -1;
    }
  }
}

}  // namespace pelimora::leds
