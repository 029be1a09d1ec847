#include "platform/leds/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/leds/device_access.hpp"
#include "platform/leds/led_output.hpp"

namespace pelimora::leds {
namespace {

// The exclusive mode belongs to the device, not to this descriptor: it would outlive the close
// while anyone else holds the device open, and keep everyone but root from opening it.
void close_device(int fd) {
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

[[noreturn]] void refuse(const std::string& path, int fd, const std::string& why) {
  close_device(fd);
  throw SetupError(path + " " + why);
}

std::string seconds(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return std::to_string(ms / 1000) + (ms % 1000 != 0 ? "." + std::to_string(ms % 1000 / 100) : "") +
         " s";
}

}  // namespace

SerialPort::SerialPort(std::string path)
    : path_(std::move(path)),
      fd_(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) {
    const int error = errno;
    if (error == EBUSY) throw SetupError(path_ + " is in use by another program");
    throw SetupError(open_failure(path_, error));
  }
  if (::isatty(fd_) != 1) refuse(path_, fd_, "is not a serial port");
  // flock keeps out programs that lock too (serial terminals, avrdude); TIOCEXCL refuses any
  // other opening of the device while it is open here.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) refuse(path_, fd_, "is in use by another program");
  if (::ioctl(fd_, TIOCEXCL) != 0)
    refuse(path_, fd_, std::string("cannot be locked: ") + std::strerror(errno));
  if (::tcgetattr(fd_, &found_modes_) != 0) refuse(path_, fd_, "is not a serial port");
  termios modes = found_modes_;
  ::cfmakeraw(&modes);
  modes.c_cflag &= static_cast<tcflag_t>(~(CRTSCTS | CSTOPB | PARENB | CSIZE));
  modes.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  modes.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
  // With no byte there, a read gives EAGAIN rather than 0, which then only means a hang-up.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::cfsetispeed(&modes, B115200);
  ::cfsetospeed(&modes, B115200);
  // Now, not after a flush: what the board sends from its reset on is kept.
  if (::tcsetattr(fd_, TCSANOW, &modes) != 0) {
    refuse(path_, fd_, std::string("cannot be set to 115200 baud: ") + std::strerror(errno));
  }
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      found_modes_(other.found_modes_),
      reader_(std::move(other.reader_)) {}

SerialPort::~SerialPort() {
  if (fd_ < 0) return;
  ::tcsetattr(fd_, TCSANOW, &found_modes_);
  close_device(fd_);
}

SerialPort::Hello SerialPort::read_hello() {
  std::array<char, 256> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return Hello::NotYet;
    if (n <= 0) {
      throw SetupError(path_ +
                       (n == 0 ? " hung up" : " failed: " + std::string(std::strerror(errno))));
    }
    const auto replies = reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (!replies.hello) continue;
    if (replies.version != kSerialProtocolVersion) {
      throw SetupError(path_ + " has LED firmware of another version (" +
                       (replies.version < 0 ? std::string("unknown")
                                            : "protocol " + std::to_string(replies.version)) +
                       ", this program speaks protocol " + std::to_string(kSerialProtocolVersion) +
                       "): flash it again with pelimora-flash-leds " + path_);
    }
    return Hello::Said;
  }
}

SerialPort::Hello SerialPort::await_hello(std::chrono::steady_clock::time_point deadline,
                                          bool ask) {
  if (ask) {
    const SerialFrame request = hello_request_frame();
    if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
      throw SetupError(path_ + " failed: " + std::strerror(errno));
    }
  }
  for (;;) {
    if (read_hello() == Hello::Said) return Hello::Said;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Hello::NotYet;
    pollfd polled{fd_, POLLIN, 0};
    if (::poll(&polled, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      throw SetupError(path_ + " failed: " + std::strerror(errno));
    }
  }
}

SerialPort open_serial_board(const std::string& path, const SerialTimings& timings) {
  SerialPort port(path);
  const auto start = std::chrono::steady_clock::now();
  if (port.await_hello(start + timings.reset_wait, false) == SerialPort::Hello::Said) return port;
  if (port.await_hello(std::chrono::steady_clock::now() + timings.request_wait, true) ==
      SerialPort::Hello::Said) {
    return port;
  }
  throw SetupError("no answer from LED firmware on " + path + " within " +
                   seconds(timings.reset_wait + timings.request_wait) +
                   ": is it an Arduino Uno or Nano with pelimora's firmware (pelimora-flash-leds " +
                   path +
                   ")? A board still starting, a wrong device and a board without the "
                   "firmware look the same");
}

}  // namespace pelimora::leds
