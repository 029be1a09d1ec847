#pragma once
// The search of auto mode for a USB LED module: every USB serial device (ttyACM*, ttyUSB*) is
// opened at once, which resets such boards, and listened to in the background until one says
// hello. Nothing is ever sent to a device before it has said hello.

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/leds/serial_port.hpp"

namespace pelimora::leds {

// The USB serial devices in dev_dir (ttyACM*, ttyUSB*), sorted by name.
std::vector<std::string> find_usb_serial_devices(const std::string& dev_dir);

class SerialDiscovery {
 public:
  // Starts listening to the devices; does nothing when there are none.
  SerialDiscovery(std::vector<std::string> devices, const SerialTimings& timings);
  // Stops listening and closes every device.
  ~SerialDiscovery();
  SerialDiscovery(const SerialDiscovery&) = delete;
  SerialDiscovery& operator=(const SerialDiscovery&) = delete;

  const std::vector<std::string>& devices() const { return devices_; }

  struct Found {
    std::optional<SerialPort> board;  // the first device whose firmware said hello
    std::string why_none;             // otherwise what each device did
  };
  // Waits until a board said hello or the time is over (the timings' reset_wait after the
  // start); once only.
  Found take();

 private:
  void run();

  std::vector<std::string> devices_;
  SerialTimings timings_;
  int stop_fd_ = -1;
  Found found_;
  std::thread thread_;
};

}  // namespace pelimora::leds
