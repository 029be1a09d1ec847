#pragma once
// One USB serial device that may have a board behind it (our LED module's firmware, or
// StandardFirmata): opened raw and locked against other programs. Opening sends nothing; what is
// sent, and when, is the board's link's (platform/boards/led_board_link.hpp).

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pelimora::leds {

struct SerialTimings {
  // Opening the port resets most boards: their boot loader runs for up to two seconds before
  // the firmware says hello (a probe, where one may be sent, cuts that short).
  std::chrono::milliseconds hello_wait{2500};
  // StandardFirmata blinks its version for about two seconds more before its report.
  std::chrono::milliseconds firmata_report_wait{5000};
  // An LED write not acknowledged in this time has the board probed.
  std::chrono::milliseconds ack_wait{100};
  // A silent board is probed this often.
  std::chrono::milliseconds probe_interval{1000};
  // A board unplugged is looked for again this often.
  std::chrono::milliseconds replug_interval{250};
};

class SerialPort {
 public:
  // Opens and locks the device, raw, 8N1 at `baud` (115200 or 57600), no flow control. Sends
  // nothing. Throws SetupError naming the device (and the group that grants access to it).
  SerialPort(std::string path, std::uint32_t baud);
  // Puts the line settings back as they were found, and closes the device.
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&&) = delete;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  std::uint32_t baud() const { return baud_; }
  // Another speed, at once; what was received is kept. Throws SetupError.
  void set_baud(std::uint32_t baud);

  // Takes what the board has sent (nothing when it has sent nothing). Throws SetupError saying
  // that the device hung up (unplugged) or failed.
  std::vector<std::uint8_t> read_available();
  // Writes what the device takes now, without waiting; returns how many bytes it took. Throws
  // as read_available does.
  std::size_t write_some(const std::vector<std::uint8_t>& bytes);

 private:
  std::string path_;
  int fd_;
  termios found_modes_{};
  std::uint32_t baud_ = 0;
};

// What an error of the device says: a tty that has hung up answers EIO, a USB device that has
// gone away ENXIO or ENODEV.
std::string device_failure(const std::string& path, int error);

}  // namespace pelimora::leds
