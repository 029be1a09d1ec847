#pragma once
// The host's side of a BBC micro:bit running MicroPython, as a machine of bytes and time (see
// byte_link.hpp): the Linux serial output drives it over a tty, the page over Web Serial.
//
// Nothing is written to the board's files. Ctrl+C stops what runs there (the learner's main.py,
// say), Ctrl+A enters the raw REPL, and a short program (microbit_program.hpp) goes into the
// board's memory in paced chunks, since MicroPython keeps only 64 received bytes and the raw
// REPL has no flow control; Ctrl+D runs it. Then each LED value goes as two bytes, never 0x03
// (Ctrl+C still stops the program, for the next program that uses the board), answered by one
// byte, with at most two values unanswered, so the board follows the latest value at its own
// speed and ends at the last one. A board that stops answering, or never answered, is tried
// again once a second. Leaving stops the program and soft-resets the board, which runs main.py
// again, once the display is dark (a soft reset keeps it as it was) and the pins are inputs.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/boards/acked_values.hpp"
#include "platform/boards/led_board_link.hpp"

namespace pelimora::boards {

struct MicrobitTimings {
  // After Ctrl+C, before Ctrl+A: the time for a program to stop and the REPL to start.
  std::int64_t interrupt_wait_ns = 100'000'000;
  // For the raw REPL's answer, and for the program to start after Ctrl+D.
  std::int64_t answer_wait_ns = 500'000'000;
  // Between chunks of the program: 32 bytes take 2.8 ms at 115200 baud.
  std::int64_t chunk_interval_ns = 10'000'000;
  // For an LED value's answer.
  std::int64_t ack_wait_ns = 250'000'000;
  // Without MicroPython's answer for this long, the board is told to be silent.
  std::int64_t give_up_ns = 2'000'000'000;
  // A silent board is tried again this often.
  std::int64_t retry_interval_ns = 1'000'000'000;
  // For each answer while leaving.
  std::int64_t leave_step_wait_ns = 300'000'000;
};

inline constexpr std::uint32_t kMicrobitBaud = 115'200;

class MicrobitLink final : public LedBoardLink {
 public:
  struct Options {
    MicrobitTimings timings;
    // The edge pins P0, P1, P2, P8, P12, P13, P14, P16 light LEDs 0 to 7 as well.
    bool pins = false;
  };

  MicrobitLink(ByteSink& sink, const Options& options, std::int64_t now_ns);

  void show(std::uint8_t value, std::int64_t now_ns) override;
  void received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) override;
  void advance(std::int64_t now_ns) override;
  std::optional<std::int64_t> next_deadline_ns() const override;

  State state() const override;
  // The board shows the LEDs wanted and nothing is in flight; once leaving, it has been left.
  bool settled() const override;
  bool takes_a_frame() const override;
  std::string firmware() const override;
  // Never refused: every MicroPython takes the program. Says how to put MicroPython on the board.
  std::string refusal(const std::string& device) const override;
  std::uint32_t baud() const override { return kMicrobitBaud; }
  // True where MicroPython answered; settled() then says that the board has been soft-reset (or
  // that its answers were given up on).
  bool leave(std::int64_t now_ns) override;
  std::int64_t leave_wait_ns() const override;
  std::string silence(const std::string& device) const override;
  // Whether MicroPython has ever answered on this line.
  bool answered() const { return answered_; }

 private:
  enum class Phase {
    Interrupting,     // Ctrl+C sent; Ctrl+A follows
    EnteringRaw,      // Ctrl+A sent; waiting for the raw REPL's prompt
    SendingCode,      // the program, chunk by chunk, then Ctrl+D
    Starting,         // waiting for the program's ready line
    Running,          // LED values go
    Waiting,          // nothing answered; tried again at retry_at_
    LeavingStop,      // Ctrl+C sent to the program; waiting for the raw REPL's prompt
    LeavingClearing,  // the code that darkens the display (and frees the pins), chunk by chunk
    LeavingCleared,   // waiting for its end
    LeavingRaw,       // Ctrl+B sent; waiting for the normal REPL's prompt
    LeavingReset,     // Ctrl+D sent; waiting for the soft reset
    Left,
  };

  void send(std::string_view bytes);
  void enter(Phase phase, std::int64_t now_ns, std::int64_t wait_ns);
  // The answer awaited came (the bytes since the phase began end with it, or hold it).
  bool heard(std::string_view answer) const;
  void step(std::int64_t now_ns);
  void on_timeout(std::int64_t now_ns);
  void pump(std::int64_t now_ns);
  void try_again(std::int64_t now_ns);
  // Starts sending `code` in chunks, in `phase`.
  void send_paced(std::string code, Phase phase, std::int64_t now_ns);
  // Sends the next chunk of the code; true once it has all gone.
  bool send_chunk(std::int64_t now_ns);
  std::string leaving_code() const;

  ByteSink& sink_;
  const Options options_;
  const std::string program_;
  std::string code_;  // the code being sent, Ctrl+D at its end
  Phase phase_ = Phase::Interrupting;
  std::int64_t phase_deadline_ns_ = 0;
  std::int64_t attempt_began_ns_ = 0;
  std::optional<std::int64_t> retry_at_;
  bool silent_ = false;    // the last attempt gave up (told until the board answers again)
  bool answered_ = false;  // MicroPython answered on this line at least once
  std::size_t code_sent_ = 0;
  std::string heard_;  // the bytes since the phase began, the last few hundred
  AckedValues values_;
};

}  // namespace pelimora::boards
