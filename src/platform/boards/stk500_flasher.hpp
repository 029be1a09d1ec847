#pragma once
// Writing a flash image through the boot loader of an Arduino Uno or Nano, which speaks STK500
// version 1 (optiboot at 115200 baud, ATmegaBOOT at 57600): sync, the signature check, each page
// loaded and programmed, each page read back and compared, then the end of programming, which
// starts the new program. Bytes and time come in and bytes go out through the sink: the same
// machine runs over a Linux tty, the page's Web Serial port and a test's script.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/boards/byte_link.hpp"
#include "platform/boards/intel_hex.hpp"

namespace pelimora::boards {

using Signature = std::array<std::uint8_t, 3>;
inline constexpr Signature kAtmega328pSignature{0x1E, 0x95, 0x0F};
inline constexpr std::size_t kAtmega328pPageBytes = 128;
// The flash below the larger of the two boot loaders (ATmegaBOOT's 2 KiB at 0x7800).
inline constexpr std::size_t kApplicationFlashBytes = 0x7800;

struct Stk500Timings {
  // A sync request is sent again this long after the last one while the boot loader is silent.
  std::int64_t sync_interval_ns = 250'000'000;
  // After an answer to a sync, the line must stay quiet this long: late answers to earlier
  // requests are all in, and the next answer is the next command's.
  std::int64_t settle_ns = 50'000'000;
  // Longest wait for a command's answer (a page write takes about 5 ms, a page read at 57600
  // baud about 25 ms).
  std::int64_t answer_ns = 500'000'000;
  // No sync for this long: nobody is there, or the boot loader gave up.
  std::int64_t sync_limit_ns = 2'000'000'000;
  // Times a command is tried again after a lost or garbled answer, each after a new sync.
  int retries = 3;
};

enum class FlashStage { Syncing, Checking, Writing, Verifying, Leaving, Done, Failed };

enum class FlashFailure {
  None,
  NoAnswer,        // no sync at all: no boot loader (or not at this speed)
  WrongBoard,      // a signature other than the ATmega328P's
  VerifyMismatch,  // a page read back differs from what was written
  LostSync,        // the boot loader stopped answering in the middle
};

struct FlashProgress {
  FlashStage stage;
  std::size_t pages_done;
  std::size_t pages_total;
};

class Stk500Flasher : public LinkProtocol {
 public:
  // Starts at once: sends the first sync request at now_ns, which should be about 50 ms after
  // the reset pulse (a boot loader still setting up its serial port loses a byte, and optiboot
  // would take the next one for a command). `progress` is told of each page.
  Stk500Flasher(ByteSink& sink, const FlashImage& image, std::int64_t now_ns,
                Stk500Timings timings = {},
                std::function<void(const FlashProgress&)> progress = {});

  void received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) override;
  void advance(std::int64_t now_ns) override;
  std::optional<std::int64_t> next_deadline_ns() const override;

  FlashStage stage() const { return stage_; }
  bool finished() const { return stage_ == FlashStage::Done || stage_ == FlashStage::Failed; }
  FlashFailure failure() const { return failure_; }
  // What the board answered to the signature request, once it has.
  const std::optional<Signature>& signature() const { return signature_; }
  // The first address whose byte read back differs, for VerifyMismatch.
  std::size_t mismatch_address() const { return mismatch_address_; }

 private:
  enum class Purpose { Identify, Enter, Address, Program, Read, Leave };
  struct Command {
    std::vector<std::uint8_t> bytes;
    std::size_t answer_data;  // bytes between the answer's 0x14 and its 0x10
    Purpose purpose;
    FlashStage stage;
    std::size_t page;
  };

  void plan(const FlashImage& image);
  void start_sync(std::size_t requests, std::int64_t now_ns);
  void send_sync(std::size_t requests, std::int64_t now_ns);
  void take_sync_byte(std::uint8_t byte, std::int64_t now_ns);
  void take_answer_byte(std::uint8_t byte, std::int64_t now_ns);
  void send_command(std::int64_t now_ns);
  void take_answer(std::int64_t now_ns);
  void lose_sync(std::int64_t now_ns);
  void fail(FlashFailure failure);

  ByteSink& sink_;
  Stk500Timings timings_;
  std::function<void(const FlashProgress&)> progress_;
  std::vector<std::uint8_t> image_;  // padded with 0xFF to whole pages
  std::vector<Command> commands_;
  std::size_t pages_ = 0;
  std::size_t next_ = 0;  // the command being carried out
  int retries_left_ = 0;
  bool synced_once_ = false;

  FlashStage stage_ = FlashStage::Syncing;
  FlashFailure failure_ = FlashFailure::None;
  std::optional<Signature> signature_;
  std::size_t mismatch_address_ = 0;

  // While syncing: when sync began, when the last request went, and the answer seen last.
  std::int64_t sync_start_ns_ = 0;
  std::int64_t sync_sent_ns_ = 0;
  std::optional<std::int64_t> quiet_since_ns_;  // the bytes so far ended with an answer to sync
  std::uint8_t last_byte_ = 0;
  // While a command runs: its answer so far and its deadline.
  std::vector<std::uint8_t> answer_;
  std::int64_t answer_deadline_ns_ = 0;
};

}  // namespace pelimora::boards
