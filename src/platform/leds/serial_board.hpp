#pragma once
// A serial port with the LED module link driving it: the bytes the link sends wait until the
// device takes them, what the device sends goes to the link, and time moves it on.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/boards/led_module_link.hpp"
#include "platform/leds/serial_port.hpp"

namespace pelimora::leds {

// The steady clock's time, in nanoseconds: the links' time.
std::int64_t steady_now_ns();

class SerialBoard {
 public:
  SerialBoard(SerialPort port, const boards::LedModuleLink::Options& options);
  SerialBoard(const SerialBoard&) = delete;
  SerialBoard& operator=(const SerialBoard&) = delete;

  const std::string& path() const { return port_.path(); }
  int fd() const { return port_.fd(); }
  boards::LedModuleLink& link() { return link_; }
  const boards::LedModuleLink& link() const { return link_; }
  bool has_unsent() const { return !unsent_.bytes.empty(); }

  // Reads what came, writes what waits, and moves the link on. Throws SetupError once the device
  // hung up or failed.
  void serve() { serve(POLLIN); }
  // Waits until the port has something to do, the time until_ns (none: no limit) or the eventfd
  // wake_fd (-1: none) is readable, then serves the port. True when wake_fd woke it (and was
  // emptied). Throws as serve does.
  bool wait_and_serve(std::optional<std::int64_t> until_ns, int wake_fd);
  // Serves the port until the link is ready or refused, or give_up_ns, or `stop` holds once
  // wake_fd woke it; returns the link's state then.
  boards::LedModuleLink::State await_hello(std::int64_t give_up_ns, int wake_fd,
                                           const std::function<bool()>& stop);

 private:
  void serve(short revents);

  struct Queue final : ByteSink {
    std::vector<std::uint8_t> bytes;
    void send(std::span<const std::uint8_t> sent) override {
      bytes.insert(bytes.end(), sent.begin(), sent.end());
    }
  };

  SerialPort port_;
  Queue unsent_;
  boards::LedModuleLink link_;
};

// Options for a board's link from the program's settings.
boards::LedModuleLink::Options link_options(const SerialTimings& timings, bool named_by_user,
                                            std::optional<boards::LedWiring> wiring);

// Opens the device named by --leds serial:DEVICE and waits for its firmware's hello, probing it
// (a board that did not reset on opening answers at once). Throws SetupError saying what may be
// wrong.
std::unique_ptr<SerialBoard> open_serial_board(const std::string& path,
                                               const SerialTimings& timings,
                                               std::optional<boards::LedWiring> wiring);

// Why a board is not used, once its link gave up or refused it.
std::string refusal_of(const SerialBoard& board);

}  // namespace pelimora::leds
