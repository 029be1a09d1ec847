#include "platform/leds/ppdev_port.hpp"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/leds/device_access.hpp"
#include "platform/leds/led_output.hpp"

namespace pelimora::leds {

PpdevPort::PpdevPort(std::string path)
    : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0) {
    std::string message = open_failure(path_, errno);
    if (errno == ENOENT) message += " (is the ppdev module loaded? sudo modprobe ppdev)";
    throw SetupError(message);
  }
}

PpdevPort::PpdevPort(PpdevPort&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      claimed_(std::exchange(other.claimed_, false)) {}

PpdevPort::~PpdevPort() {
  if (fd_ < 0) return;
  if (claimed_) ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
}

std::string PpdevPort::claim() {
  if (::ioctl(fd_, PPCLAIM) != 0) {
    const int error = errno;
    if (error == ENOTTY || error == EINVAL) return path_ + " is not a parallel-port device";
    return "cannot claim " + path_ + ": " + std::strerror(error);
  }
  claimed_ = true;
  return "";
}

void PpdevPort::write(std::uint8_t value) {
  unsigned char data = value;
  if (::ioctl(fd_, PPWDATA, &data) != 0) {
    throw DeviceError("writing " + path_ + " failed: " + std::strerror(errno));
  }
}

}  // namespace pelimora::leds
