/*
 * Writes a flash image to a board through its serial boot loader, reads it back and has the boot
 * loader start it. The constructor turns the image into a fixed list of commands, and next_ walks
 * through it, one command awaiting its answer at a time. Syncing comes before the first command
 * and again after a lost answer, and the walk then resumes from next_. received() takes the bytes
 * that came in, while advance() handles time: even a good sync leads to a command only there, so
 * the caller must call it when next_deadline_ns() falls due.
 */
#include "platform/boards/stk500_flasher.hpp"

#include <algorithm>
#include <utility>

namespace pelimora::boards {
namespace {

// STK500 version 1 (Atmel AVR061): every command ends with kEndOfPacket, every answer starts
// with kInSync and ends with kOk.
constexpr std::uint8_t kGetSync = 0x30;
constexpr std::uint8_t kEnterProgramming = 0x50;
constexpr std::uint8_t kLeaveProgramming = 0x51;
constexpr std::uint8_t kLoadAddress = 0x55;
constexpr std::uint8_t kProgramPage = 0x64;
constexpr std::uint8_t kReadPage = 0x74;
constexpr std::uint8_t kReadSignature = 0x75;
constexpr std::uint8_t kEndOfPacket = 0x20;
constexpr std::uint8_t kInSync = 0x14;
constexpr std::uint8_t kNoSync = 0x15;
constexpr std::uint8_t kOk = 0x10;
constexpr std::uint8_t kFlashMemory = 'F';

constexpr std::uint8_t high_byte(std::size_t value) {
  return static_cast<std::uint8_t>(value >> 8 & 0xFF);
}
constexpr std::uint8_t low_byte(std::size_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Stk500Flasher::Stk500Flasher(ByteSink& sink, const FlashImage& image, std::int64_t now_ns,
                             Stk500Timings timings,
                             std::function<void(const FlashProgress&)> progress)
    : sink_(sink), timings_(timings), progress_(std::move(progress)) {
  plan(image);
  retries_left_ = timings_.retries;
  start_sync(1, now_ns);
}

void Stk500Flasher::plan(const FlashImage& image) {
  constexpr std::size_t page_bytes = kAtmega328pPageBytes;
  // Rounds up to whole pages, the last one filled with 0xFF, the value of erased flash: with
  // 128-byte pages, 300 bytes become 3 pages, or 384 bytes. An empty image gives no page commands
  // at all.
  pages_ = (image.bytes.size() + page_bytes - 1) / page_bytes;
  image_ = image.bytes;
  image_.resize(pages_ * page_bytes, 0xFF);

  // The signature comes first, so that a board with another chip is refused before programming
  // mode is entered or a page written.
  commands_.push_back(
      {{kReadSignature, kEndOfPacket}, 3, Purpose::Identify, FlashStage::Checking, 0});
  commands_.push_back(
      {{kEnterProgramming, kEndOfPacket}, 0, Purpose::Enter, FlashStage::Checking, 0});
  // The boot loader counts flash addresses in 16-bit words.
  const auto load_address = [&](std::size_t page, FlashStage stage) {
    // Page 5 of 128 bytes starts at byte 640, which is word 320 or 0x0140, sent as 0x40 then 0x01.
    // The address goes low byte first, but the lengths in the page commands go high byte first.
    const std::size_t word = page * page_bytes / 2;
    commands_.push_back({{kLoadAddress, low_byte(word), high_byte(word), kEndOfPacket},
                         0,
                         Purpose::Address,
                         stage,
                         page});
  };
  for (std::size_t page = 0; page < pages_; ++page) {
    load_address(page, FlashStage::Writing);
    Command program{{kProgramPage, high_byte(page_bytes), low_byte(page_bytes), kFlashMemory},
                    0,
                    Purpose::Program,
                    FlashStage::Writing,
                    page};
    const auto first = image_.begin() + static_cast<std::ptrdiff_t>(page * page_bytes);
    program.bytes.insert(program.bytes.end(), first, first + page_bytes);
    program.bytes.push_back(kEndOfPacket);
    commands_.push_back(std::move(program));
  }
  for (std::size_t page = 0; page < pages_; ++page) {
    load_address(page, FlashStage::Verifying);
    commands_.push_back(
        {{kReadPage, high_byte(page_bytes), low_byte(page_bytes), kFlashMemory, kEndOfPacket},
         page_bytes,
         Purpose::Read,
         FlashStage::Verifying,
         page});
  }
  // The boot loader then starts the program it wrote.
  commands_.push_back(
      {{kLeaveProgramming, kEndOfPacket}, 0, Purpose::Leave, FlashStage::Leaving, 0});
}

void Stk500Flasher::start_sync(std::size_t requests, std::int64_t now_ns) {
  stage_ = FlashStage::Syncing;
  sync_start_ns_ = now_ns;
  quiet_since_ns_.reset();
  // Forgotten, so that a kInSync from before this sync cannot pair with a kOk that comes after it.
  last_byte_ = 0;
  send_sync(requests, now_ns);
}

void Stk500Flasher::send_sync(std::size_t requests, std::int64_t now_ns) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < requests; ++i) {
    bytes.push_back(kGetSync);
    bytes.push_back(kEndOfPacket);
  }
  sink_.send(bytes);
  sync_sent_ns_ = now_ns;
}

void Stk500Flasher::received(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
  // The stage is looked at again for each byte, since one byte can change it: after a lost sync,
  // the rest of the same span counts as sync answers.
  for (const std::uint8_t byte : bytes) {
    if (stage_ == FlashStage::Syncing) {
      take_sync_byte(byte, now_ns);
    } else if (!finished()) {
      take_answer_byte(byte, now_ns);
    }
  }
}

void Stk500Flasher::take_sync_byte(std::uint8_t byte, std::int64_t now_ns) {
  // Only an answer that nothing follows counts: anything after it was garbage or an answer to
  // a command that the boot loader was still reading.
  if (last_byte_ == kInSync && byte == kOk) {
    quiet_since_ns_ = now_ns;
  } else {
    quiet_since_ns_.reset();
  }
  last_byte_ = byte;
}

void Stk500Flasher::take_answer_byte(std::uint8_t byte, std::int64_t now_ns) {
  if (answer_.empty()) {
    if (byte == kNoSync) {
      lose_sync(now_ns);
      return;
    }
    // Bytes before the start of an answer are noise on the line.
    if (byte != kInSync) return;
  }
  answer_.push_back(byte);
  // The 2 are kInSync and kOk around the data, so a signature answer is 5 bytes long. The end is
  // found by length alone, because page data may itself contain the value of kOk.
  if (answer_.size() < commands_[next_].answer_data + 2) return;
  if (answer_.back() != kOk) {
    lose_sync(now_ns);
    return;
  }
  take_answer(now_ns);
}

void Stk500Flasher::advance(std::int64_t now_ns) {
  if (finished()) return;
  if (stage_ != FlashStage::Syncing) {
    if (now_ns >= answer_deadline_ns_) lose_sync(now_ns);
    return;
  }
  // While the line is quiet after an answer, no further request goes out, as its answer would end
  // the quiet. The quiet is tested before the time limit, so a sync that has settled by then still
  // counts.
  if (quiet_since_ns_ && now_ns >= *quiet_since_ns_ + timings_.settle_ns) {
    synced_once_ = true;
    send_command(now_ns);
  } else if (now_ns >= sync_start_ns_ + timings_.sync_limit_ns) {
    fail(synced_once_ ? FlashFailure::LostSync : FlashFailure::NoAnswer);
  } else if (!quiet_since_ns_ && now_ns >= sync_sent_ns_ + timings_.sync_interval_ns) {
    send_sync(1, now_ns);
  }
}

// Mirrors the conditions of advance(); a change to one needs the same change in the other.
std::optional<std::int64_t> Stk500Flasher::next_deadline_ns() const {
  if (finished()) return std::nullopt;
  if (stage_ != FlashStage::Syncing) return answer_deadline_ns_;
  const std::int64_t give_up = sync_start_ns_ + timings_.sync_limit_ns;
  if (quiet_since_ns_) return std::min(give_up, *quiet_since_ns_ + timings_.settle_ns);
  return std::min(give_up, sync_sent_ns_ + timings_.sync_interval_ns);
}

void Stk500Flasher::send_command(std::int64_t now_ns) {
  const Command& command = commands_[next_];
  stage_ = command.stage;
  answer_.clear();
  // One deadline covers the whole answer, page data included; bytes that arrive do not extend it.
  answer_deadline_ns_ = now_ns + timings_.answer_ns;
  sink_.send(command.bytes);
}

void Stk500Flasher::take_answer(std::int64_t now_ns) {
  const Command& command = commands_[next_];
  const auto report = [&] {
    if (progress_) progress_({command.stage, command.page + 1, pages_});
  };
  switch (command.purpose) {
    case Purpose::Identify:
      signature_ = Signature{answer_[1], answer_[2], answer_[3]};
      if (*signature_ != kAtmega328pSignature) return fail(FlashFailure::WrongBoard);
      break;
    case Purpose::Program:
      report();
      break;
    case Purpose::Read: {
      // The data starts at answer_[1], after kInSync. The first byte that differs ends the run,
      // with its address in the image kept.
      const std::size_t first = command.page * kAtmega328pPageBytes;
      for (std::size_t i = 0; i < kAtmega328pPageBytes; ++i) {
        if (answer_[1 + i] != image_[first + i]) {
          mismatch_address_ = first + i;
          return fail(FlashFailure::VerifyMismatch);
        }
      }
      report();
      break;
    }
    case Purpose::Leave:
      stage_ = FlashStage::Done;
      return;
    case Purpose::Enter:
    case Purpose::Address:
      break;
  }
  // Stays within the list, because the leave command is the last one and returns above.
  ++next_;
  retries_left_ = timings_.retries;
  send_command(now_ns);
}

// The requests are counted for the lost command, before next_ may step back: a page write of 133
// bytes gets 67 requests, 134 bytes, enough to fill it even if all of it was lost. Stepping back
// by one is right because plan() puts each page command directly after its address.
void Stk500Flasher::lose_sync(std::int64_t now_ns) {
  if (retries_left_ == 0) return fail(FlashFailure::LostSync);
  --retries_left_;
  // A boot loader that lost bytes of the command still waits for them: enough sync requests
  // fill what it waits for and leave it answering.
  const std::size_t requests = commands_[next_].bytes.size() / 2 + 1;
  // A page command goes again after its address: the boot loader may have taken the lost
  // bytes' followers for another address.
  const Purpose purpose = commands_[next_].purpose;
  if (purpose == Purpose::Program || purpose == Purpose::Read) --next_;
  start_sync(requests, now_ns);
}

void Stk500Flasher::fail(FlashFailure failure) {
  stage_ = FlashStage::Failed;
  failure_ = failure;
}

}  // namespace pelimora::boards
