#pragma once
// Auto mode's search for a USB LED module: an Uno with our firmware or with StandardFirmata, or a
// micro:bit (by its own USB interface, 0d28:0204), which is asked for MicroPython's REPL at once.
// Only the boards' own USB interfaces are looked at (the Arduino Unos', by the USB vendor and
// product that sysfs gives for the tty): a device behind a generic USB serial chip (CH340, FTDI,
// CP210x, as on most Nanos and on printers, modems, GPS receivers) is never opened unless the user
// names it. The devices found are opened at once, which resets such boards, and listened to in the
// background until one's firmware says hello (boards/any_board_link.hpp tells the two apart):
// nothing is ever sent to them before.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/leds/serial_board.hpp"

namespace pelimora::leds {

// USB vendor and product of the Arduino Unos' USB interface (ATmega16U2 or 8U2).
inline constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kUnoUsbIds{{
    {0x2341, 0x0043},
    {0x2341, 0x0001},
    {0x2a03, 0x0043},
    {0x2341, 0x0243},
}};

// The USB vendor and product of the micro:bit's interface chip (DAPLink).
inline constexpr std::pair<std::uint16_t, std::uint16_t> kMicrobitUsbId{0x0d28, 0x0204};

// The devices auto mode may open, under `root` ("/" in the program), in order: the udev rule's
// links (dev/pelimora-leds-*, sorted), then the other ttys (sys/class/tty/ttyACM*, ttyUSB*)
// whose USB device is an Uno, sorted. Paths are root's.
std::vector<std::string> find_led_module_devices(const std::string& root);
// The ttys (sys/class/tty/ttyACM*, sorted) whose USB device is a micro:bit.
std::vector<std::string> find_microbit_devices(const std::string& root);

// What auto mode opens: nothing when a parallel port answers, else the Unos found (either
// firmware), then the micro:bits.
std::vector<SerialCandidate> devices_for_auto(bool parallel_port_answers, const std::string& root);

class SerialDiscovery {
 public:
  // Starts listening to the devices; does nothing when there are none.
  SerialDiscovery(std::vector<SerialCandidate> devices, const SerialTimings& timings);
  // Stops listening and closes every device.
  ~SerialDiscovery();
  SerialDiscovery(const SerialDiscovery&) = delete;
  SerialDiscovery& operator=(const SerialDiscovery&) = delete;

  const std::vector<SerialCandidate>& devices() const { return devices_; }

  struct Found {
    std::unique_ptr<SerialBoard> board;  // the first device whose firmware said hello
    std::string why_none;                // otherwise what each device did
  };
  // Waits until a board said hello or the time is over (the timings' firmata_report_wait after
  // the start); once only.
  Found take();

 private:
  void run();

  std::vector<SerialCandidate> devices_;
  SerialTimings timings_;
  int stop_fd_ = -1;
  Found found_;
  std::thread thread_;
};

}  // namespace pelimora::leds
