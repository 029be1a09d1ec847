#pragma once
// LED bytes to a board on a serial port (our LED module's firmware, or StandardFirmata). The
// program's writes never wait for the line (about 2900 frames a second to our module at 115200
// baud, 960 to Firmata at 57600): a thread drives the board's link with the latest byte written,
// so nothing queues up and the board always ends at the last byte written.
//
// A board unplugged, or silent, is told in the description (the notice beside the board) while
// the LEDs go on being drawn on screen; the board is looked for again a few times a second and,
// once its firmware says hello, shows the current LEDs, and the description says so.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/leds/led_output.hpp"
#include "platform/leds/serial_board.hpp"

namespace pelimora::leds {

// Where to look for the board once it is unplugged.
struct SerialReplug {
  // The devices to try, in order, each with its board: the one named, or those auto mode would
  // pick.
  std::function<std::vector<SerialCandidate>()> candidates;
};

class SerialOutput final : public LedOutput {
 public:
  // Takes a board whose firmware has said hello, or a micro:bit whose MicroPython did not answer,
  // whose notice then comes as a change of the description (told on standard error on piped input).
  SerialOutput(std::unique_ptr<SerialBoard> board, SerialReplug replug,
               const SerialTimings& timings);
  // Sends the last byte written if it is not there yet (waiting a bounded time), then closes
  // the port: our module's LEDs keep that byte; Firmata's go off, their pins back to inputs.
  ~SerialOutput() override;
  SerialOutput(const SerialOutput&) = delete;
  SerialOutput& operator=(const SerialOutput&) = delete;

  // The port does not matter. Throws DeviceError once a board with firmware of another
  // protocol has been plugged in its place.
  void write(std::uint16_t port, std::uint8_t value) override;
  std::string description() const override;
  std::optional<std::string> take_new_description() override;
  void on_description_changed(std::function<void()> changed) override;

 private:
  void run();
  // Serves the board until it hangs up, or the end; false at the end.
  bool serve(SerialBoard& board);
  // Looks for the board again until one says hello, or the end; nothing at the end.
  std::unique_ptr<SerialBoard> replug();
  void set_status(std::string status);
  // A board with firmware of another protocol: writes throw from now on.
  void refuse(const SerialBoard& board);
  void wake();
  // Waits for the time, or the end.
  void pause(std::chrono::milliseconds time);

  std::unique_ptr<SerialBoard> board_;  // the thread's, from its start
  SerialReplug replug_;
  SerialTimings timings_;
  int wake_fd_;
  std::atomic<int> latest_{-1};    // the last byte written; -1 before the first
  std::atomic<bool> idle_{false};  // the thread waits, and would send a new byte at once
  std::atomic<bool> stopping_{false};
  std::atomic<bool> refused_{false};
  mutable std::mutex status_mutex_;
  std::string status_;  // what is in use, or why nothing is
  // Set under the lock; read without it first, as each LED write looks at it.
  std::atomic<bool> status_changed_{false};
  std::function<void()> status_listener_;
  std::string refusal_;  // once refused_
  std::thread thread_;
};

}  // namespace pelimora::leds
