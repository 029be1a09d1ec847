// Every board's link driven by arbitrary bytes from the board (any device the user names may
// send anything), with the LEDs shown, leaving, and time advancing by arbitrary steps between
// them. The first byte chooses the link and its options; then each op is a byte: bytes received
// (a length byte, then that many), a value shown (one byte), time advanced (two bytes, in tenths
// of a millisecond: up to 6.5 s, past every timer), or leaving. No run may crash or trip a
// sanitizer; what a link sends stays within a few frames an op (no byte storm); after advance
// the next deadline is later than now (one due then would have the loop poll without waiting);
// and a micro:bit whose program runs is never sent Ctrl+C while it keeps running.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/boards/any_board_link.hpp"
#include "platform/boards/firmata_link.hpp"
#include "platform/boards/led_module_link.hpp"
#include "platform/boards/microbit_link.hpp"

namespace {

using namespace pelimora;
using namespace pelimora::boards;

// The most that one op may have sent on average: the micro:bit's program chunk (32 bytes) with
// Ctrl+C and Ctrl+A before it, Firmata's pin modes with both ports and a version query.
constexpr std::size_t kMostBytesPerOp = 64;
constexpr std::int64_t kTimeStepNs = 100'000;
constexpr std::uint8_t kCtrlC = 0x03;

// Says which invariant failed, for the input's triage.
void require(bool condition, const char* invariant) {
  if (condition) return;
  std::fprintf(stderr, "boards_fuzz: %s\n", invariant);
  std::abort();
}

struct RecordingSink final : ByteSink {
  void send(std::span<const std::uint8_t> bytes) override {
    total += bytes.size();
    last.insert(last.end(), bytes.begin(), bytes.end());
  }
  std::size_t total = 0;
  std::vector<std::uint8_t> last;  // since the op began
};

std::unique_ptr<LedBoardLink> make_link(std::uint8_t choice, ByteSink& sink) {
  const bool probe = (choice & 0x04) != 0;
  LedModuleLink::Options module{.probe_before_hello = probe};
  if (const int wiring = (choice >> 4) % 3; wiring > 0)
    module.wiring = wiring == 1 ? LedWiring::ActiveHigh : LedWiring::ActiveLow;
  switch (choice & 0x03) {
    case 0:
      return std::make_unique<LedModuleLink>(sink, module, 0);
    case 1:
      return std::make_unique<FirmataLink>(sink, FirmataLink::Options{.probe_before_hello = probe},
                                           0);
    case 2:
      return std::make_unique<MicrobitLink>(sink, MicrobitLink::Options{.pins = probe}, 0);
    default:
      return std::make_unique<AnyBoardLink>(sink, AnyBoardLink::Options{.module = module}, 0);
  }
}

// The input, read from the front; reads past its end give nothing.
struct Ops {
  std::span<const std::uint8_t> rest;
  bool empty() const { return rest.empty(); }
  std::uint8_t byte() {
    if (rest.empty()) return 0;
    const std::uint8_t byte = rest.front();
    rest = rest.subspan(1);
    return byte;
  }
  std::span<const std::uint8_t> bytes(std::size_t count) {
    const std::span<const std::uint8_t> taken = rest.first(std::min(count, rest.size()));
    rest = rest.subspan(taken.size());
    return taken;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Ops ops{std::span(data, size)};
  const std::uint8_t choice = ops.byte();
  const bool microbit = (choice & 0x03) == 2;
  RecordingSink sink;
  const std::unique_ptr<LedBoardLink> link = make_link(choice, sink);
  std::int64_t now = 0;
  std::size_t count = 0;
  while (!ops.empty()) {
    const std::uint8_t op = ops.byte();
    const bool was_running = link->state() == LedBoardLink::State::Ready;
    sink.last.clear();
    switch (op % 8) {
      case 0:
      case 1:
      case 2:
        link->received(ops.bytes(ops.byte()), now);
        break;
      case 3:
      case 4:
        link->show(ops.byte(), now);
        break;
      case 5:
      case 6: {
        const int high = ops.byte();
        now += (high << 8 | ops.byte()) * kTimeStepNs;
        link->advance(now);
        const auto deadline = link->next_deadline_ns();
        require(!deadline || *deadline > now, "a deadline due after advance");
        break;
      }
      default:
        link->leave(now);
        break;
    }
    ++count;
    require(sink.total <= kMostBytesPerOp * (count + 1), "more sent than a few frames an op");
    if (microbit && was_running && link->state() == LedBoardLink::State::Ready)
      require(std::find(sink.last.begin(), sink.last.end(), kCtrlC) == sink.last.end(),
              "Ctrl+C sent to the running program");
  }
  // What the notices ask of it, in whatever state it was left.
  static_cast<void>(link->settled());
  static_cast<void>(link->takes_a_frame());
  static_cast<void>(link->firmware());
  static_cast<void>(link->refusal("/dev/ttyACM0"));
  static_cast<void>(link->silence("/dev/ttyACM0"));
  static_cast<void>(link->baud());
  return 0;
}
