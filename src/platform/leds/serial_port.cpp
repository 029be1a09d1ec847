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
#include "platform/leds/raw_line.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

// The exclusive mode belongs to the device, not to this descriptor: it would outlive the close
// while anyone else holds the device open, and keep everyone but root from opening it.
void close_device(int fd) {
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

[[noreturn]] void refuse(int fd, const std::string& why) {
  close_device(fd);
  throw SetupError(why);
}

}  // namespace

SerialPort::SerialPort(std::string path, std::uint32_t baud)
    : path_(std::move(path)),
      fd_(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) {
    const int error = errno;
    if (error == EBUSY) {
      throw SetupError(translation::fill(_("%s is in use by another program"), {path_}));
    }
    throw SetupError(open_failure(path_, error));
  }
  if (::isatty(fd_) != 1) refuse(fd_, translation::fill(_("%s is not a serial port"), {path_}));
  // flock keeps out programs that lock too (serial terminals, avrdude); TIOCEXCL refuses any
  // other opening of the device while it is open here.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    refuse(fd_, translation::fill(_("%s is in use by another program"), {path_}));
  if (::ioctl(fd_, TIOCEXCL) != 0)
    refuse(fd_, translation::fill(_("%s cannot be locked: %s"), {path_, std::strerror(errno)}));
  if (::tcgetattr(fd_, &found_modes_) != 0) {
    refuse(fd_, translation::fill(_("%s is not a serial port"), {path_}));
  }
  try {
    set_baud(baud);
  } catch (const SetupError& error) {
    close_device(fd_);
    throw;
  }
}

void SerialPort::set_baud(std::uint32_t baud) {
  const speed_t speed = baud == 57'600 ? B57600 : B115200;
  const termios modes = raw_line_modes(found_modes_, speed);
  // Now, not after a flush: what the board sends from its reset on is kept.
  if (::tcsetattr(fd_, TCSANOW, &modes) != 0) {
    throw SetupError(translation::fill(_("%s cannot be set to %s baud: %s"),
                                       {path_, std::to_string(baud), std::strerror(errno)}));
  }
  baud_ = baud;
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      found_modes_(other.found_modes_),
      baud_(other.baud_) {}

SerialPort::~SerialPort() {
  if (fd_ < 0) return;
  // Once the last bytes are out: a line set back to another speed under them garbles them (a
  // board without acknowledgements, Firmata, would take them for other commands).
  ::tcsetattr(fd_, TCSADRAIN, &found_modes_);
  close_device(fd_);
}

std::vector<std::uint8_t> SerialPort::read_available() {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 256> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return bytes;
    if (n == 0) throw SetupError(device_failure(path_, EIO));
    if (n < 0) throw SetupError(device_failure(path_, errno));
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
  }
}

std::size_t SerialPort::write_some(const std::vector<std::uint8_t>& bytes) {
  for (;;) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN) return 0;
    if (errno != EINTR) throw SetupError(device_failure(path_, errno));
  }
}

std::string device_failure(const std::string& path, int error) {
  if (error == EIO || error == ENXIO || error == ENODEV) {
    return translation::fill(_("%s hung up (unplugged?)"), {path});
  }
  return translation::fill(_("%s failed: %s"), {path, std::strerror(error)});
}

}  // namespace pelimora::leds
