#pragma once
// LED bytes to the USB LED module's firmware. The program's writes never wait for the line
// (about 3800 frames a second at 115200 baud): a thread sends the latest byte written, with at
// most kSerialFramesInFlight frames not yet acknowledged, so nothing queues up and the board
// always ends at the last byte written.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/leds/led_output.hpp"
#include "platform/leds/serial_port.hpp"

namespace pelimora::leds {

// Two frames keep the line busy across the round trip of a USB serial bridge.
inline constexpr int kSerialFramesInFlight = 2;

class SerialOutput final : public LedOutput {
 public:
  // Takes a port whose firmware has said hello.
  SerialOutput(SerialPort port, const SerialTimings& timings);
  // Sends the last byte written if it is not there yet (waiting a bounded time), then closes
  // the port: the LEDs keep that byte.
  ~SerialOutput() override;
  SerialOutput(const SerialOutput&) = delete;
  SerialOutput& operator=(const SerialOutput&) = delete;

  // The port does not matter. Throws DeviceError once the board has hung up, failed or stopped
  // answering.
  void write(std::uint16_t port, std::uint8_t value) override;
  std::string description() const override { return "serial " + port_.path(); }

 private:
  void run();
  void fail(std::string why);
  void wake();

  SerialPort port_;
  SerialTimings timings_;
  int wake_fd_;
  std::atomic<int> latest_{-1};    // the last byte written; -1 before the first
  std::atomic<bool> idle_{false};  // the thread waits for a new byte to send
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  std::mutex failure_mutex_;
  std::string failure_;
  std::thread thread_;
};

}  // namespace pelimora::leds
