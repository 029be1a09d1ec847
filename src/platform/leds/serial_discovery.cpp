#include "platform/leds/serial_discovery.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/leds/led_output.hpp"
#include "platform/linux/resource_error.hpp"

namespace pelimora::leds {
namespace {

using Clock = std::chrono::steady_clock;

struct Listened {
  std::string path;
  std::optional<SerialPort> port;
  std::string failure;
};

std::string list_of(const std::vector<Listened>& devices) {
  std::string text;
  for (const Listened& device : devices) {
    text += (text.empty() ? "" : ", ") +
            (device.failure.empty() ? device.path + " is silent" : device.failure);
  }
  return text;
}

}  // namespace

std::vector<std::string> find_usb_serial_devices(const std::string& dev_dir) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dev_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ttyACM") || name.starts_with("ttyUSB")) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

SerialDiscovery::SerialDiscovery(std::vector<std::string> devices, const SerialTimings& timings)
    : devices_(std::move(devices)), timings_(timings) {
  if (devices_.empty()) return;
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0)
    throw linux_platform::resource_error("make the USB serial search's wake-up (eventfd)", errno);
  thread_ = std::thread([this] { run(); });
}

SerialDiscovery::~SerialDiscovery() {
  if (stop_fd_ < 0) return;
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  ::close(stop_fd_);
}

SerialDiscovery::Found SerialDiscovery::take() {
  if (thread_.joinable()) thread_.join();
  return std::move(found_);
}

void SerialDiscovery::run() {
  const auto deadline = Clock::now() + timings_.reset_wait;
  std::vector<Listened> listened;
  for (const std::string& path : devices_) {
    Listened device{path, std::nullopt, ""};
    try {
      device.port.emplace(path);
    } catch (const SetupError& error) {
      device.failure = error.what();
    }
    listened.push_back(std::move(device));
  }
  for (;;) {
    std::vector<pollfd> fds{{stop_fd_, POLLIN, 0}};
    for (const Listened& device : listened) {
      if (device.port) fds.push_back({device.port->fd(), POLLIN, 0});
    }
    if (fds.size() == 1) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) return;
    for (Listened& device : listened) {
      if (!device.port) continue;
      try {
        if (device.port->read_hello() == SerialPort::Hello::Said) {
          found_.board.emplace(std::move(*device.port));
          return;
        }
      } catch (const SetupError& error) {
        device.port.reset();
        device.failure = error.what();
      }
    }
  }
  found_.why_none = "no LED firmware said hello (" + list_of(listened) + ")";
}

}  // namespace pelimora::leds
