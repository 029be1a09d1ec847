// The page's handle on the serial protocols (serial.js, on the page's main thread, beside the
// program's worker): a board's host side (our LED module's or StandardFirmata's, told apart by
// what the board says, or a micro:bit's MicroPython) and the boot loader's client, the same C++
// machines that the Linux program runs over a tty. Each is made with the number of a JavaScript
// sink that carries its bytes to the port, then told the bytes that came and the time; after each
// call the page asks for the next deadline and sets a timer for it. Times are the page's
// performance.now(), in milliseconds.

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "platform/boards/any_board_link.hpp"
#include "platform/boards/byte_link.hpp"
#include "platform/boards/intel_hex.hpp"
#include "platform/boards/led_firmware.hpp"
#include "platform/boards/microbit_link.hpp"
#include "platform/boards/stk500_flasher.hpp"

// clang-format off
EM_JS(void, js_link_send, (int sink, const std::uint8_t* bytes, int size), {
  Module.pelimoraLinkSend(sink, HEAPU8.slice(bytes, bytes + size));
});
// clang-format on

namespace pelimora::web {
namespace {

std::int64_t ns_of(double ms) {
  return std::llround(ms * 1e6);
}

class JsSink final : public ByteSink {
 public:
  explicit JsSink(int sink) : sink_(sink) {}
  void send(std::span<const std::uint8_t> bytes) override {
    js_link_send(sink_, bytes.data(), static_cast<int>(bytes.size()));
  }

 private:
  int sink_;
};

}  // namespace

// A machine and the sink that it sends through.
class PageMachine {
 public:
  explicit PageMachine(int sink) : sink_(sink) {}
  virtual ~PageMachine() = default;
  PageMachine(const PageMachine&) = delete;
  PageMachine& operator=(const PageMachine&) = delete;
  virtual LinkProtocol& protocol() = 0;

 protected:
  JsSink sink_;
};

// A board that shows the LEDs, whichever firmware it runs.
class LedBoardMachine : public PageMachine {
 public:
  using PageMachine::PageMachine;
  virtual boards::LedBoardLink& board() = 0;
  virtual bool firmata() const { return false; }
  // The firmware as the page tells it (UTF-8), kept for the page to read.
  const char* firmware() {
    firmware_ = firmware_text();
    return firmware_.c_str();
  }

 private:
  virtual std::string firmware_text() = 0;

  std::string firmware_;
};

// An Arduino: our LED module's firmware or StandardFirmata, told apart by what it says.
class BoardMachine final : public LedBoardMachine {
 public:
  BoardMachine(int sink, std::int64_t now_ns)
      : LedBoardMachine(sink), link_(sink_, options(), now_ns) {}

  LinkProtocol& protocol() override { return link_; }
  boards::LedBoardLink& board() override { return link_; }
  bool firmata() const override { return link_.firmata(); }

 private:
  // The person picked the port: a board that did not reset on opening may be asked for its hello.
  static boards::AnyBoardLink::Options options() {
    boards::AnyBoardLink::Options options;
    options.module.probe_before_hello = true;
    return options;
  }

  // Our module's version from its last hello, or Firmata's name and version.
  std::string firmware_text() override {
    if (link_.firmata()) return link_.firmware();
    const auto& hello = link_.module().hello();
    return hello ? hello->firmware : "";
  }

  boards::AnyBoardLink link_;
};

// A micro:bit with MicroPython.
class MicrobitMachine final : public LedBoardMachine {
 public:
  MicrobitMachine(int sink, std::int64_t now_ns)
      : LedBoardMachine(sink), link_(sink_, {}, now_ns) {}

  LinkProtocol& protocol() override { return link_; }
  boards::LedBoardLink& board() override { return link_; }
  const boards::MicrobitLink& link() const { return link_; }

 private:
  std::string firmware_text() override { return link_.firmware(); }

  boards::MicrobitLink link_;
};

class FlasherMachine final : public PageMachine {
 public:
  FlasherMachine(int sink, std::int64_t now_ns)
      : PageMachine(sink),
        flasher_(sink_, built_in_firmware(), now_ns, {},
                 [this](const boards::FlashProgress& progress) { progress_ = progress; }) {}

  LinkProtocol& protocol() override { return flasher_; }
  const boards::Stk500Flasher& flasher() const { return flasher_; }
  // The pages done in the stage that the flasher is in.
  std::size_t pages_done() const {
    return progress_.stage == flasher_.stage() ? progress_.pages_done : 0;
  }
  // The pages to write (and then read back); 0 before the first is done.
  std::size_t pages() const { return progress_.pages_total; }

 private:
  static boards::FlashImage built_in_firmware();

  // Before the flasher, which reports into it.
  boards::FlashProgress progress_{boards::FlashStage::Syncing, 0, 0};
  boards::Stk500Flasher flasher_;
};

boards::FlashImage FlasherMachine::built_in_firmware() {
  return boards::read_intel_hex(boards::led_firmware_hex(), boards::kApplicationFlashBytes);
}

}  // namespace pelimora::web

using pelimora::web::BoardMachine;
using pelimora::web::FlasherMachine;
using pelimora::web::LedBoardMachine;
using pelimora::web::MicrobitMachine;
using pelimora::web::PageMachine;

namespace {

LedBoardMachine& board_of(PageMachine* machine) {
  return *static_cast<LedBoardMachine*>(machine);
}

const FlasherMachine& flasher_of(PageMachine* machine) {
  return *static_cast<FlasherMachine*>(machine);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void pelimora_link_received(PageMachine* machine, const std::uint8_t* bytes,
                                                 int size, double now_ms) {
  machine->protocol().received(std::span(bytes, static_cast<std::size_t>(size)),
                               pelimora::web::ns_of(now_ms));
}

EMSCRIPTEN_KEEPALIVE void pelimora_link_advance(PageMachine* machine, double now_ms) {
  machine->protocol().advance(pelimora::web::ns_of(now_ms));
}

// The next deadline in the page's milliseconds; -1: none, only bytes move the machine on.
EMSCRIPTEN_KEEPALIVE double pelimora_link_next_deadline(PageMachine* machine) {
  const auto deadline = machine->protocol().next_deadline_ns();
  return deadline ? static_cast<double>(*deadline) / 1e6 : -1;
}

EMSCRIPTEN_KEEPALIVE void pelimora_link_delete(PageMachine* machine) {
  delete machine;
}

// A board's host side, for a port that the person picked: our LED module's firmware or
// StandardFirmata.
EMSCRIPTEN_KEEPALIVE PageMachine* pelimora_board_new(int sink, double now_ms) {
  return new BoardMachine(sink, pelimora::web::ns_of(now_ms));
}

// A micro:bit's host side (MicroPython), for a port whose USB device is a micro:bit; the
// pelimora_board_ calls below take it too.
EMSCRIPTEN_KEEPALIVE PageMachine* pelimora_microbit_new(int sink, double now_ms) {
  return new MicrobitMachine(sink, pelimora::web::ns_of(now_ms));
}

// 1 once MicroPython has answered on the micro:bit's line.
EMSCRIPTEN_KEEPALIVE int pelimora_microbit_answered(PageMachine* machine) {
  return static_cast<MicrobitMachine*>(machine)->link().answered() ? 1 : 0;
}

// The LEDs that the board is to show.
EMSCRIPTEN_KEEPALIVE void pelimora_board_show(PageMachine* machine, int value, double now_ms) {
  board_of(machine).board().show(static_cast<std::uint8_t>(value), pelimora::web::ns_of(now_ms));
}

// As boards::LedBoardLink::State numbers it: AwaitingHello 0, Ready 1, Silent 2, Refused 3.
EMSCRIPTEN_KEEPALIVE int pelimora_board_state(PageMachine* machine) {
  return static_cast<int>(board_of(machine).board().state());
}

// 1 when the board is taken for StandardFirmata, 0 for our LED module or a micro:bit.
EMSCRIPTEN_KEEPALIVE int pelimora_board_firmata(PageMachine* machine) {
  return board_of(machine).firmata() ? 1 : 0;
}

// The firmware as the board told it (UTF-8): our module's version from its last hello, Firmata's
// name and version ("StandardFirmata 2.4"), or "MicroPython"; empty before it told.
EMSCRIPTEN_KEEPALIVE const char* pelimora_board_firmware(PageMachine* machine) {
  return board_of(machine).firmware();
}

// The line's speed that the board is to be talked to at now: the port is opened again at it
// when it changes.
EMSCRIPTEN_KEEPALIVE int pelimora_board_baud(PageMachine* machine) {
  return static_cast<int>(board_of(machine).board().baud());
}

EMSCRIPTEN_KEEPALIVE int pelimora_board_restarts(PageMachine* machine) {
  return board_of(machine).board().restarts();
}

// Leaving: 1 when the board is sent something for it (Firmata's LEDs off and pins back to
// inputs, a micro:bit's program stopped and the board soft-reset), 0 when its LEDs keep their
// value.
EMSCRIPTEN_KEEPALIVE int pelimora_board_leave(PageMachine* machine, double now_ms) {
  return board_of(machine).board().leave(pelimora::web::ns_of(now_ms)) ? 1 : 0;
}

// Once leaving: 1 when the board has been left as the link wants it (what it sends has gone,
// and, for a micro:bit, its answers came).
EMSCRIPTEN_KEEPALIVE int pelimora_board_settled(PageMachine* machine) {
  return board_of(machine).board().settled() ? 1 : 0;
}

// How long leaving may take at most, in milliseconds.
EMSCRIPTEN_KEEPALIVE double pelimora_board_leave_wait(PageMachine* machine) {
  return static_cast<double>(board_of(machine).board().leave_wait_ns()) / 1e6;
}

// Flashing the firmware built into this module; the board must be in its boot loader (reset).
EMSCRIPTEN_KEEPALIVE PageMachine* pelimora_flasher_new(int sink, double now_ms) {
  return new FlasherMachine(sink, pelimora::web::ns_of(now_ms));
}

// The stage as pelimora::boards::FlashStage numbers it: Syncing 0 ... Done 5, Failed 6.
EMSCRIPTEN_KEEPALIVE int pelimora_flasher_stage(PageMachine* machine) {
  return static_cast<int>(flasher_of(machine).flasher().stage());
}

EMSCRIPTEN_KEEPALIVE int pelimora_flasher_pages_done(PageMachine* machine) {
  return static_cast<int>(flasher_of(machine).pages_done());
}

EMSCRIPTEN_KEEPALIVE int pelimora_flasher_pages(PageMachine* machine) {
  return static_cast<int>(flasher_of(machine).pages());
}

// As pelimora::boards::FlashFailure numbers it: None 0, NoAnswer 1, WrongBoard 2,
// VerifyMismatch 3, LostSync 4.
EMSCRIPTEN_KEEPALIVE int pelimora_flasher_failure(PageMachine* machine) {
  return static_cast<int>(flasher_of(machine).flasher().failure());
}

// The three signature bytes the board gave, first byte highest; -1 before it gave them.
EMSCRIPTEN_KEEPALIVE int pelimora_flasher_signature(PageMachine* machine) {
  const auto& signature = flasher_of(machine).flasher().signature();
  if (!signature) return -1;
  return (*signature)[0] << 16 | (*signature)[1] << 8 | (*signature)[2];
}
}
