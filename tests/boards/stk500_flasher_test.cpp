// The STK500 flasher against a boot loader played by the test, on a line with virtual time: the
// image written and read back, and a line that loses bytes, carries garbage, answers late or not
// at all, a flash that does not keep what was written, and a board of another kind.

#include "platform/boards/stk500_flasher.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace pelimora::boards {
namespace {

constexpr std::int64_t kMs = 1'000'000;
// A byte's time at 115200 baud.
constexpr std::int64_t kByteNs = 87'000;

// A boot loader as optiboot and ATmegaBOOT answer the commands the flasher sends: a command
// without its end-of-packet byte gets 0x15 (not in sync), bytes that start no command are
// ignored.
class BootLoader {
 public:
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(0x8000, 0xFF);
  Signature signature = kAtmega328pSignature;
  // Bits that the flash cannot keep set at an address (a worn cell).
  std::size_t stuck_address = SIZE_MAX;
  int pages_programmed = 0;
  bool left_programming = false;

  std::vector<std::uint8_t> take(std::uint8_t byte) {
    command_.push_back(byte);
    const std::size_t length = expected_length();
    if (length == 0) {
      command_.clear();
      return {};
    }
    if (command_.size() < length) return {};
    std::vector<std::uint8_t> command = std::move(command_);
    command_.clear();
    if (command.back() != 0x20) return {0x15};
    std::vector<std::uint8_t> answer{0x14};
    switch (command[0]) {
      case 0x55:
        address_ = (std::size_t{command[2]} << 8 | command[1]) * 2;
        break;
      case 0x64:
        for (std::size_t i = 0; i < page_length(command); ++i) {
          flash[address_ + i] = command[4 + i];
          if (address_ + i == stuck_address) flash[address_ + i] &= 0x7F;
        }
        ++pages_programmed;
        break;
      case 0x74:
        answer.insert(answer.end(), flash.begin() + static_cast<std::ptrdiff_t>(address_),
                      flash.begin() + static_cast<std::ptrdiff_t>(address_ + page_length(command)));
        break;
      case 0x75:
        answer.insert(answer.end(), signature.begin(), signature.end());
        break;
      case 0x51:
        left_programming = true;
        break;
    }
    answer.push_back(0x10);
    return answer;
  }

 private:
  static std::size_t page_length(const std::vector<std::uint8_t>& command) {
    return std::size_t{command[1]} << 8 | command[2];
  }
  std::size_t expected_length() const {
    switch (command_[0]) {
      case 0x30:
      case 0x50:
      case 0x51:
      case 0x75:
        return 2;
      case 0x55:
        return 4;
      case 0x74:
        return 5;
      case 0x64:
        return command_.size() < 3 ? SIZE_MAX : 5 + page_length(command_);
      default:
        return 0;
    }
  }
  std::vector<std::uint8_t> command_;
  std::size_t address_ = 0;
};

// The serial line between the flasher and the boot loader, with its faults.
struct Line : ByteSink {
  explicit Line(BootLoader& played) : board(played) {}

  BootLoader& board;
  std::int64_t now = 0;
  // The boot loader takes no byte before this time (it is still starting).
  std::int64_t awake_at = 0;
  // Faults: a host byte or a board byte lost (by its count from 0), bytes put on the line to
  // the host before a board byte.
  std::function<bool(std::size_t)> lose_from_host = [](std::size_t) { return false; };
  std::function<bool(std::size_t)> lose_from_board = [](std::size_t) { return false; };
  std::function<std::vector<std::uint8_t>(std::size_t)> noise_before_board_byte = [](std::size_t) {
    return std::vector<std::uint8_t>{};
  };

  std::size_t host_bytes = 0;
  std::size_t board_bytes = 0;
  std::deque<std::pair<std::int64_t, std::uint8_t>> to_host;

  void send(std::span<const std::uint8_t> bytes) override {
    std::int64_t at = now;
    for (const std::uint8_t byte : bytes) {
      at += kByteNs;
      if (lose_from_host(host_bytes++) || at < awake_at) continue;
      for (const std::uint8_t answer : board.take(byte)) {
        for (const std::uint8_t noise : noise_before_board_byte(board_bytes)) {
          to_host.emplace_back(at, noise);
        }
        if (!lose_from_board(board_bytes++)) to_host.emplace_back(at += kByteNs, answer);
      }
    }
  }
};

// Runs the flasher in virtual time until it finishes (or a minute, which would be a hang).
void run(Stk500Flasher& flasher, Line& line) {
  while (!flasher.finished() && line.now < 60'000 * kMs) {
    std::optional<std::int64_t> next = flasher.next_deadline_ns();
    if (!line.to_host.empty() && (!next || line.to_host.front().first < *next)) {
      next = line.to_host.front().first;
    }
    ASSERT_TRUE(next) << "the flasher waits for nothing";
    line.now = std::max(line.now, *next);
    std::vector<std::uint8_t> came;
    while (!line.to_host.empty() && line.to_host.front().first <= line.now) {
      came.push_back(line.to_host.front().second);
      line.to_host.pop_front();
    }
    if (!came.empty()) flasher.received(came, line.now);
    flasher.advance(line.now);
  }
}

// Three pages and a bit: the last one partly given.
FlashImage test_image() {
  FlashImage image;
  for (std::size_t i = 0; i < 3 * kAtmega328pPageBytes + 10; ++i) {
    image.bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  }
  return image;
}

void expect_written(const BootLoader& board, const FlashImage& image) {
  for (std::size_t i = 0; i < image.bytes.size(); ++i) {
    ASSERT_EQ(board.flash[i], image.bytes[i]) << "at " << i;
  }
}

TEST(Stk500Flasher, WritesVerifiesAndStartsTheProgramReportingEachPage) {
  BootLoader board;
  Line line(board);
  const FlashImage image = test_image();
  std::vector<std::pair<FlashStage, std::size_t>> progress;
  Stk500Flasher flasher(line, image, 0, {}, [&](const FlashProgress& report) {
    EXPECT_EQ(report.pages_total, 4u);
    progress.emplace_back(report.stage, report.pages_done);
  });
  run(flasher, line);

  EXPECT_EQ(flasher.stage(), FlashStage::Done);
  expect_written(board, image);
  // The rest of the last page is erased flash.
  EXPECT_EQ(board.flash[image.bytes.size()], 0xFF);
  EXPECT_EQ(board.pages_programmed, 4);
  EXPECT_TRUE(board.left_programming);
  using S = FlashStage;
  EXPECT_EQ(progress, (std::vector<std::pair<FlashStage, std::size_t>>{{S::Writing, 1},
                                                                       {S::Writing, 2},
                                                                       {S::Writing, 3},
                                                                       {S::Writing, 4},
                                                                       {S::Verifying, 1},
                                                                       {S::Verifying, 2},
                                                                       {S::Verifying, 3},
                                                                       {S::Verifying, 4}}));
  // Sync, its settling and a few milliseconds a page: well within a second.
  EXPECT_LT(line.now, 1000 * kMs);
  EXPECT_FALSE(flasher.next_deadline_ns());
}

struct LineFault {
  const char* name;
  std::function<void(Line&)> set_up;
};

class Stk500FlasherOnAFaultyLine : public ::testing::TestWithParam<LineFault> {};

TEST_P(Stk500FlasherOnAFaultyLine, StillWritesTheImage) {
  BootLoader board;
  Line line(board);
  GetParam().set_up(line);
  const FlashImage image = test_image();
  Stk500Flasher flasher(line, image, 0);
  run(flasher, line);
  EXPECT_EQ(flasher.stage(), FlashStage::Done);
  expect_written(board, image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stk500FlasherOnAFaultyLine,
    ::testing::Values(
        // The boot loader starts 1.2 s after the reset: the first sync requests go unheard.
        LineFault{"BootLoaderAnswersLate", [](Line& line) { line.awake_at = 1200 * kMs; }},
        // A byte of the second page's data (the boot loader then waits for one more).
        LineFault{"HostByteLostInAPage",
                  [](Line& line) {
                    line.lose_from_host = [](std::size_t i) {
                      return i == 2 + 2 + 2 + 4 + 133 + 4 + 60;
                    };
                  }},
        // The end-of-packet byte of a page command: the boot loader answers "not in sync".
        LineFault{"EndOfPacketLost",
                  [](Line& line) {
                    line.lose_from_host = [](std::size_t i) { return i == 2 + 2 + 2 + 4 + 132; };
                  }},
        // Bytes of answers, among them one in a page read back.
        LineFault{"BoardBytesLost",
                  [](Line& line) {
                    line.lose_from_board = [](std::size_t i) {
                      return i == 3 || i == 40 || i == 800;
                    };
                  }},
        // The old program's hello still coming when the boot loader answers, and noise later.
        LineFault{"Garbage",
                  [](Line& line) {
                    line.noise_before_board_byte = [](std::size_t i) {
                      if (i == 0) return std::vector<std::uint8_t>{'p', 'e', 'l', 0x14, 0x10, '\r'};
                      if (i == 30 || i == 500) return std::vector<std::uint8_t>{0x00, 0x14, 0xFF};
                      return std::vector<std::uint8_t>{};
                    };
                  }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Stk500Flasher, NoBootLoaderIsNoAnswerWithinTheSyncLimit) {
  BootLoader board;
  Line line(board);
  line.awake_at = INT64_MAX;
  Stk500Flasher flasher(line, test_image(), 0);
  run(flasher, line);
  EXPECT_EQ(flasher.failure(), FlashFailure::NoAnswer);
  const Stk500Timings timings;
  EXPECT_EQ(line.now, timings.sync_limit_ns);
  // Sync requests, one every interval: nothing else went to a board that never answered.
  EXPECT_EQ(line.host_bytes, 2u * timings.sync_limit_ns / timings.sync_interval_ns);
}

TEST(Stk500Flasher, ABoardThatStopsAnsweringIsLostSync) {
  BootLoader board;
  Line line(board);
  line.lose_from_board = [](std::size_t i) { return i >= 200; };
  Stk500Flasher flasher(line, test_image(), 0);
  run(flasher, line);
  EXPECT_EQ(flasher.failure(), FlashFailure::LostSync);
}

TEST(Stk500Flasher, AnotherChipIsAWrongBoardAndNothingIsWritten) {
  BootLoader board;
  board.signature = {0x1E, 0x95, 0x14};  // the ATmega328 without P
  Line line(board);
  Stk500Flasher flasher(line, test_image(), 0);
  run(flasher, line);
  EXPECT_EQ(flasher.failure(), FlashFailure::WrongBoard);
  EXPECT_EQ(flasher.signature(), (Signature{0x1E, 0x95, 0x14}));
  EXPECT_EQ(board.pages_programmed, 0);
}

TEST(Stk500Flasher, AByteThatReadsBackWrongIsAVerifyMismatchAtItsAddress) {
  BootLoader board;
  board.stuck_address = 0x105;
  Line line(board);
  FlashImage image = test_image();
  image.bytes[0x105] = 0xF0;
  Stk500Flasher flasher(line, image, 0);
  run(flasher, line);
  EXPECT_EQ(flasher.failure(), FlashFailure::VerifyMismatch);
  EXPECT_EQ(flasher.mismatch_address(), 0x105u);
  EXPECT_FALSE(board.left_programming);
}

}  // namespace
}  // namespace pelimora::boards
