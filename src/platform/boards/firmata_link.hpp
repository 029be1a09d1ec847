#pragma once
// The host's side of a board running StandardFirmata (Firmata protocol 2), as a machine of bytes
// and time (see byte_link.hpp), with LED k on pin D(2+k).
//
// Opening the port resets an Uno into its boot loader, which takes Firmata's data bytes for its
// own commands: nothing goes to the board before the firmware's version report (sent at its
// start, with its name), but version queries where the caller allows them (a board that did not
// reset answers one; no boot loader acts on its byte). After the report the LED pins are set as
// outputs and
// each change of the LEDs goes out as a digital message for each port that changed, back to
// back, paced to the line's speed: a change while the line is busy waits, and only the latest
// one goes out when it is free. Firmata acknowledges nothing, so while the LEDs change the board
// is asked for its version ten times a second: a board that does not answer in time, or one that
// reports its version or its name unasked, has reset, and gets nothing until its next version
// report, which has its pins and LEDs set again.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/boards/firmata_protocol.hpp"
#include "platform/boards/led_board_link.hpp"

namespace pelimora::boards {

struct FirmataTimings {
  // How long a version query waits for its answer before the board counts as silent (the
  // answer takes a few milliseconds through a USB serial bridge).
  std::int64_t answer_wait_ns = 150'000'000;
  // While the LEDs change, the board is asked for its version this often: a reset is noticed
  // within the two, 250 ms.
  std::int64_t check_interval_ns = 100'000'000;
  // A silent board (and, where allowed, one that has not reported yet) is asked this often:
  // more often would keep ATmegaBOOT from starting the firmware, as each byte that it gets
  // starts its wait of about 1.3 s again (it gives up after five).
  std::int64_t probe_interval_ns = 2'000'000'000;
};

class FirmataLink final : public LedBoardLink {
 public:
  struct Options {
    FirmataTimings timings;
    // Whether the board may be asked for its version before its first report: a device the
    // user named; never one that auto mode merely found.
    bool probe_before_hello = false;
    std::uint32_t baud = kFirmataBaud;
  };

  FirmataLink(ByteSink& sink, const Options& options, std::int64_t now_ns);

  void show(std::uint8_t value, std::int64_t now_ns) override;
  void received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) override;
  void advance(std::int64_t now_ns) override;
  std::optional<std::int64_t> next_deadline_ns() const override;

  State state() const override { return state_; }
  bool settled() const override;
  bool takes_a_frame() const override { return state_ == State::Ready && !waiting_for_line_; }
  std::string firmware() const override;
  std::string refusal(const std::string& device) const override;
  std::uint32_t baud() const override { return options_.baud; }
  int restarts() const override { return restarts_; }
  std::string silence(const std::string& device) const override;
  // The LEDs off, then their pins back to inputs; settled once the line has carried them.
  bool leave(std::int64_t now_ns) override;

  // The last version report.
  const std::optional<FirmataReplyReader::Version>& version() const { return version_; }

 private:
  // What a report's name says, when it follows.
  enum class NameFollows {
    Nothing,  // a name now is a start whose report was taken for an answer
    Opening,  // the start after the port was opened
    Silence,  // a start while the board was silent: it restarted
    Restart,  // a start already told by its unasked report
  };

  void on_version(const FirmataReplyReader::Version& version);
  void on_name(const FirmataReplyReader::Name& name);
  void send(const FirmataBytes& bytes, std::int64_t now_ns);
  void ask_version(std::int64_t now_ns);
  // Asks for the version, and again after the probe interval while the board is not ready.
  void probe(std::int64_t now_ns);
  // The LED pins as outputs, sent once the bytes received have been read; the LEDs follow.
  void set_pins();
  void pump(std::int64_t now_ns);

  ByteSink& sink_;
  const Options options_;
  const std::int64_t byte_ns_;
  State state_ = State::AwaitingHello;
  FirmataReplyReader reader_;
  std::optional<FirmataReplyReader::Version> version_;
  std::optional<FirmataReplyReader::Name> name_;
  NameFollows name_follows_ = NameFollows::Nothing;
  int queries_out_ = 0;  // version queries sent that no report answered yet
  std::optional<std::uint8_t> wanted_;
  std::optional<std::uint8_t> sent_;  // the LEDs last sent since the pins were set; none: unknown
  bool leaving_ = false;
  bool left_ = false;  // the pins are back to inputs
  bool pins_due_ = false;
  // The line has carried it all: the port may be closed, and its speed set back, without
  // garbling the last bytes.
  bool drained_ = false;
  std::int64_t line_free_ns_ = 0;              // when the line will have carried what was sent
  bool waiting_for_line_ = false;              // a change waits for line_free_ns_
  std::optional<std::int64_t> asked_ns_;       // when the unanswered version query went out
  std::optional<std::int64_t> last_check_ns_;  // the last query of a change; none: none yet
  std::optional<std::int64_t> next_probe_ns_;
  int restarts_ = 0;
};

}  // namespace pelimora::boards
