#pragma once
// One USB serial device with the LED module's firmware behind it: opened raw at 115200 baud,
// locked against other programs, and waited on until the firmware says hello.

#include <termios.h>

#include <chrono>
#include <string>

#include "platform/leds/serial_protocol.hpp"

namespace pelimora::leds {

struct SerialTimings {
  // Opening the port resets most boards: their boot loader runs for up to two seconds before
  // the firmware says hello.
  std::chrono::milliseconds reset_wait{2000};
  // The answer to a hello request, for a board that did not reset.
  std::chrono::milliseconds request_wait{500};
  // An LED write not acknowledged in this time is sent again.
  std::chrono::milliseconds ack_wait{100};
  // No acknowledgement at all for this long: the board is gone.
  std::chrono::milliseconds silence_limit{2000};
};

class SerialPort {
 public:
  // Opens and locks the device, raw, 115200 baud 8N1, no flow control. Sends nothing. Throws
  // SetupError naming the device (and the group that grants access to it).
  explicit SerialPort(std::string path);
  // Puts the line settings back as they were found, and closes the device.
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&&) = delete;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  enum class Hello { NotYet, Said };
  // Takes what the board has sent. Throws SetupError when the device hung up or failed, or when
  // its firmware speaks another version of the protocol.
  Hello read_hello();
  // Waits for the hello until the deadline (steady clock); asks for it first with `ask`.
  Hello await_hello(std::chrono::steady_clock::time_point deadline, bool ask);

 private:
  std::string path_;
  int fd_;
  termios found_modes_{};
  SerialReplyReader reader_;
};

// Opens the device named by --leds serial:DEVICE and waits for its firmware's hello: first the
// one a reset gives, then the answer to a request. Throws SetupError saying what may be wrong.
SerialPort open_serial_board(const std::string& path, const SerialTimings& timings);

}  // namespace pelimora::leds
