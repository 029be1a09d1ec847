#pragma once
// A serial port with a board's link driving it (our LED module's, Firmata's, the one that tells
// them apart, or a micro:bit's): the bytes the link sends wait until the device takes them, what
// the device sends goes to the link, time moves it on, and the line follows the speed the link
// talks at.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/boards/led_board_link.hpp"
#include "platform/boards/led_module_protocol.hpp"
#include "platform/leds/serial_port.hpp"

namespace pelimora::leds {

// The steady clock's time, in nanoseconds: the links' time.
std::int64_t steady_now_ns();

// The firmware that the board behind a port is taken to run.
enum class BoardKind { LedModule, Firmata, Either, Microbit };

struct BoardChoice {
  BoardKind kind = BoardKind::LedModule;
  // Whether the device was named by the user: its board may be asked before it spoke.
  bool named_by_user = false;
  std::optional<boards::LedWiring> wiring;  // our module's to set; none: the board's own
  bool microbit_pins = false;               // a micro:bit's edge pins light LEDs too
};

// A device that may have a board behind it, and the board taken to be there.
struct SerialCandidate {
  std::string path;
  BoardChoice board;
};

// How long a board of this kind may take to announce itself after its port is opened.
std::chrono::milliseconds hello_wait(BoardKind kind, const SerialTimings& timings);

class SerialBoard {
 public:
  // Opens the device at the speed of the firmware chosen. Throws SetupError.
  SerialBoard(const std::string& path, const BoardChoice& choice, const SerialTimings& timings);
  SerialBoard(const SerialBoard&) = delete;
  SerialBoard& operator=(const SerialBoard&) = delete;

  const std::string& path() const { return port_.path(); }
  int fd() const { return port_.fd(); }
  boards::LedBoardLink& link() { return *link_; }
  const boards::LedBoardLink& link() const { return *link_; }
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
  boards::LedBoardLink::State await_hello(std::int64_t give_up_ns, int wake_fd,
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
  std::unique_ptr<boards::LedBoardLink> link_;
};

// Opens the device named by --leds serial:DEVICE (or firmata:DEVICE, with `kind`) and waits for
// its firmware's hello, probing it (a board that did not reset on opening answers at once).
// Throws SetupError saying what may be wrong.
// A micro:bit (microbit:DEVICE) is returned whether or not MicroPython answered: its notice says
// how to put MicroPython on it, and it is asked again once a second.
std::unique_ptr<SerialBoard> open_serial_board(const std::string& path,
                                               const SerialTimings& timings,
                                               std::optional<boards::LedWiring> wiring,
                                               BoardKind kind = BoardKind::LedModule,
                                               bool microbit_pins = false);

// Why a board is not used, once its link gave up or refused it.
std::string refusal_of(const SerialBoard& board);

}  // namespace pelimora::leds
