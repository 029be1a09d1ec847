#pragma once
// The seam between a serial protocol's logic (the LED module's, the boot loader's) and whatever
// carries its bytes: a Linux tty, the page's Web Serial port or a test's script. The logic never
// reads a clock, never blocks and never calls the system: it is told the bytes that came and the
// time, sends through a ByteSink, and says when it next needs to be told the time. So one
// implementation serves a blocking Linux loop, the browser's event loop and exact tests.

#include <cstdint>
#include <optional>
#include <span>

namespace pelimora {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Queues bytes for the peer; never blocks.
  virtual void send(std::span<const std::uint8_t> bytes) = 0;
};

class LinkProtocol {
 public:
  virtual ~LinkProtocol() = default;
  // Bytes from the peer, as they came (in pieces of any size), at now_ns.
  virtual void received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) = 0;
  // The time has reached now_ns: timers due by then fire.
  virtual void advance(std::int64_t now_ns) = 0;
  // When advance must next be called at the latest; nothing: only bytes can move it on.
  virtual std::optional<std::int64_t> next_deadline_ns() const = 0;
};

}  // namespace pelimora
