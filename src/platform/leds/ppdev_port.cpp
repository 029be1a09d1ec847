/*
 * Opens a parallel-port device, claims it through ppdev ioctls and sets its data register one byte
 * at a time. The descriptor and the claim belong to one object: moving hands both over, and the
 * destructor releases the claim before it closes. A successful claim must come before write, which
 * does not check for it.
 */
#include "platform/leds/ppdev_port.hpp"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/leds/device_access.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/leds/parport_discovery.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

// Who holds the port now, as the parport driver tells ("none" when nobody does).
std::optional<std::string> port_holder(const std::string& device_path) {
  std::error_code error;
  // Links are followed because the driver's folder bears the real device's name: a link to
  // /dev/parport0 is looked up as parport0.
  const auto device = std::filesystem::canonical(device_path, error);
  if (error) return std::nullopt;
  std::ifstream active(std::filesystem::path(kParportProcDir) / device.filename() / "devices" /
                       "active");
  std::string holder;
  // An unreadable file counts as no holder, and the PPCLAIM request then decides.
  if (!(active >> holder) || holder == "none") return std::nullopt;
  return holder;
}

}  // namespace

PpdevPort::PpdevPort(std::string path)
    : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0) {
    // Kept at once, since building the message can change errno.
    const int error = errno;
    std::string message = open_failure(path_, error);
    if (error == ENOENT) message += _(" (is the ppdev module loaded? sudo modprobe ppdev)");
    throw SetupError(message);
  }
}

// The source is left with fd_ -1 and no claim, so its destructor does not touch the device that
// now belongs here.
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
  // The claim would wait, with the program frozen, for whoever holds the port to let it go.
  if (auto holder = port_holder(path_); holder) {
    return translation::fill(_("%s is in use by %s"), {path_, *holder});
  }
  if (::ioctl(fd_, PPCLAIM) != 0) {
    const int error = errno;
    if (error == ENOTTY || error == EINVAL) {
      return translation::fill(_("%s is not a parallel-port device"), {path_});
    }
    return translation::fill(_("cannot claim %s: %s"), {path_, std::strerror(error)});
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
