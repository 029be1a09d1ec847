/*
 * Runs a board's link over a serial port, without a thread of its own. The link sends into the
 * queue unsent_; serve passes received bytes to the link, tells it the time, matches the port's
 * speed to the link's and then writes what the device takes. wait_and_serve polls until there is
 * work or the link's next deadline, and await_hello repeats that until the link is ready or
 * refused or the time is up. open_serial_board puts these together for a device the user named.
 */
#include "platform/leds/serial_board.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/boards/any_board_link.hpp"
#include "platform/boards/firmata_link.hpp"
#include "platform/boards/led_module_link.hpp"
#include "platform/boards/microbit_link.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

std::int64_t ns_of(std::chrono::milliseconds time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
}

std::string seconds(std::chrono::milliseconds time) {
  // Appended in place: g++ 12 at -O3 takes the concatenations for overlapping copies.
  const auto ms = time.count();
  std::string text = std::to_string(ms / 1000);
  // One decimal, cut and not rounded: 1500 gives "1.5 s", 1290 gives "1.2 s" and 2000 gives "2 s".
  if (ms % 1000 != 0) {
    text += '.';
    text += std::to_string(ms % 1000 / 100);
  }
  text += " s";
  return text;
}

int poll_timeout_ms(std::int64_t until_ns) {
  const std::int64_t left = until_ns - steady_now_ns();
  // Rounded up to whole milliseconds: 1,200,000 ns left gives 2. Rounded down, the last part of a
  // millisecond would give 0, and the caller would spin until the time came.
  return left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
}

}  // namespace

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::milliseconds hello_wait(BoardKind kind, const SerialTimings& timings) {
  // Either gets Firmata's time, since its link turns to Firmata once our module's hello_wait is
  // over.
  return kind == BoardKind::LedModule ? timings.hello_wait : timings.firmata_report_wait;
}

namespace {

boards::LedModuleLink::Options module_options(const BoardChoice& choice,
                                              const SerialTimings& timings) {
  return {.timings = {.ack_wait_ns = ns_of(timings.ack_wait),
                      .probe_interval_ns = ns_of(timings.probe_interval)},
          .probe_before_hello = choice.named_by_user,
          .wiring = choice.wiring};
}

std::unique_ptr<boards::LedBoardLink> make_link(ByteSink& sink, const BoardChoice& choice,
                                                const SerialTimings& timings) {
  const std::int64_t now = steady_now_ns();
  switch (choice.kind) {
    case BoardKind::Firmata:
      return std::make_unique<boards::FirmataLink>(
          sink,
          boards::FirmataLink::Options{.timings = {},
                                       .probe_before_hello = choice.named_by_user,
                                       .baud = boards::kFirmataBaud},
          now);
    case BoardKind::Either:
      return std::make_unique<boards::AnyBoardLink>(
          sink,
          boards::AnyBoardLink::Options{.module = module_options(choice, timings),
                                        .firmata = {},
                                        .module_wait_ns = ns_of(timings.hello_wait)},
          now);
    case BoardKind::Microbit: {
      boards::MicrobitLink::Options options;
      options.pins = choice.microbit_pins;
      options.timings.retry_interval_ns = ns_of(timings.probe_interval);
      // Given up on a little before the wait for its answer ends, so that the wait sees it.
      options.timings.give_up_ns = ns_of(timings.hello_wait) * 4 / 5;
      return std::make_unique<boards::MicrobitLink>(sink, options, now);
    }
    case BoardKind::LedModule:
      break;
  }
  return std::make_unique<boards::LedModuleLink>(sink, module_options(choice, timings), now);
}

std::uint32_t first_baud(BoardKind kind) {
  // Either and Microbit also open at our module's speed; serve changes it when the link reports
  // another.
  return kind == BoardKind::Firmata ? boards::kFirmataBaud : boards::kLedModuleBaud;
}

}  // namespace

// The link gets unsent_ as its sink, so unsent_ must stay declared before link_: it then exists
// when the link is made and outlives it. The port comes first, so a failure to open throws before
// any link is made.
SerialBoard::SerialBoard(const std::string& path, const BoardChoice& choice,
                         const SerialTimings& timings)
    : port_(path, first_baud(choice.kind)), link_(make_link(unsent_, choice, timings)) {}

bool SerialBoard::wait_and_serve(std::optional<std::int64_t> until_ns, int wake_fd) {
  // The link's deadline can only bring the wake-up forward, and it holds even when the caller set
  // no limit.
  if (const auto deadline = link_->next_deadline_ns())
    until_ns = until_ns ? std::min(*until_ns, *deadline) : *deadline;
  // POLLOUT is asked for only while bytes wait. A port with room is writable, so the poll would
  // otherwise return at once every time.
  std::array<pollfd, 2> fds{
      {{port_.fd(), static_cast<short>(POLLIN | (unsent_.bytes.empty() ? 0 : POLLOUT)), 0},
       {wake_fd, POLLIN, 0}}};
  // Without a wake_fd only the first entry is polled. A signal (EINTR) is no failure: the port is
  // served all the same.
  if (::poll(fds.data(), wake_fd >= 0 ? 2 : 1, until_ns ? poll_timeout_ms(*until_ns) : -1) < 0 &&
      errno != EINTR) {
    throw SetupError(device_failure(port_.path(), errno));
  }
  const bool woken = wake_fd >= 0 && fds[1].revents != 0;
  if (woken) {
    // Reading an eventfd sets its counter back to 0; left unread, it would end the next poll at
    // once.
    std::uint64_t count = 0;
    while (::read(wake_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  serve(fds[0].revents);
  return woken;
}

boards::LedBoardLink::State SerialBoard::await_hello(std::int64_t give_up_ns, int wake_fd,
                                                     const std::function<bool()>& stop) {
  using State = boards::LedBoardLink::State;
  // Served once before the first look at the state, so bytes already there count even if
  // give_up_ns has passed.
  serve();
  for (;;) {
    const State state = link_->state();
    if (state == State::Ready || state == State::Refused || steady_now_ns() >= give_up_ns)
      return state;
    if (wait_and_serve(give_up_ns, wake_fd) && stop()) return link_->state();
  }
}

void SerialBoard::serve(short revents) {
  // Input is handed over before advance gets the time, so an answer already here reaches the link
  // before a timeout can. If the device hung up with bytes left, those are passed on first, and a
  // later hang-up event with nothing to read throws.
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    const std::vector<std::uint8_t> came = port_.read_available();
    if (!came.empty()) link_->received(came, steady_now_ns());
    // A pty's hang-up reads as nothing at all, not as an end.
    if (came.empty() && (revents & (POLLHUP | POLLERR)) != 0)
      throw SetupError(device_failure(port_.path(), EIO));
  }
  link_->advance(steady_now_ns());
  // Before what the link sent at its new speed goes out.
  if (link_->baud() != port_.baud()) port_.set_baud(link_->baud());
  if (!unsent_.bytes.empty()) {
    // The device may take only a part: of 10 bytes with 4 taken, the last 6 stay queued in order,
    // and wait_and_serve then asks for POLLOUT.
    const std::size_t taken = port_.write_some(unsent_.bytes);
    unsent_.bytes.erase(unsent_.bytes.begin(),
                        unsent_.bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  }
}

std::string refusal_of(const SerialBoard& board) {
  return board.link().refusal(board.path());
}

std::unique_ptr<SerialBoard> open_serial_board(const std::string& path,
                                               const SerialTimings& timings,
                                               std::optional<boards::LedWiring> wiring,
                                               BoardKind kind, bool microbit_pins) {
  const BoardChoice choice{
      .kind = kind, .named_by_user = true, .wiring = wiring, .microbit_pins = microbit_pins};
  auto board = std::make_unique<SerialBoard>(path, choice, timings);
  const std::chrono::milliseconds wait = hello_wait(kind, timings);
  const auto state = board->await_hello(steady_now_ns() + ns_of(wait), -1, [] { return false; });
  if (kind == BoardKind::Microbit) return board;
  switch (state) {
    case boards::LedBoardLink::State::Ready:
      return board;
    case boards::LedBoardLink::State::Refused:
      throw SetupError(refusal_of(*board));
    // Neither ready nor refused: the time ran out without a usable answer.
    default:
      break;
  }
  if (kind == BoardKind::Firmata) {
    throw SetupError(translation::fill(
        _("no version report from Firmata on %s within %s: is it an Arduino Uno or Nano with "
          "StandardFirmata? A board still starting, a wrong device and a board without Firmata "
          "look the same"),
        {path, seconds(wait)}));
  }
  throw SetupError(translation::fill(
      _("no answer from LED firmware on %1$s within %2$s: is it an Arduino Uno or Nano with "
        "pelimora's firmware (pelimora-flash-leds %1$s)? A board still starting, a wrong device "
        "and a board without the firmware look the same"),
      {path, seconds(wait)}));
}

}  // namespace pelimora::leds
