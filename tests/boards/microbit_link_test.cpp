// The host's side of MicroPython on a micro:bit against a scripted board on a virtual clock: the
// REPL's exchanges, the program in paced chunks, the LED values' bytes, a board that goes quiet,
// one without MicroPython, and leaving it as it was found.

#include "platform/boards/microbit_link.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/boards/microbit_program.hpp"
#include "virtual_clock.hpp"

namespace pelimora::boards {
namespace {

constexpr std::int64_t kMs = 1'000'000;
const std::string kRawBanner = "\r\nraw REPL; CTRL-B to exit\r\n>";

struct Sent {
  std::int64_t at_ns;
  std::string bytes;
};

// A link, the bytes it sends with their times, and a virtual clock.
struct Fixture {
  explicit Fixture(MicrobitLink::Options options = {}) : line(*this), link(line, options, 0) {}

  struct Line : ByteSink {
    explicit Line(Fixture& owner) : fixture(owner) {}
    void send(std::span<const std::uint8_t> bytes) override {
      fixture.log.push_back({fixture.now, std::string(bytes.begin(), bytes.end())});
    }
    Fixture& fixture;
  };

  void board_says(const std::string& bytes) {
    link.received({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, now);
  }
  void wait(std::int64_t ns) { let_time_pass(link, now, ns); }
  // Everything sent since the last call, run together.
  std::string take() {
    std::string all;
    for (std::size_t i = taken; i < log.size(); ++i) all += log[i].bytes;
    taken = log.size();
    return all;
  }
  // Ctrl+C, Ctrl+A, the raw REPL, the program and its ready line, as MicroPython answers them.
  void start_program() {
    EXPECT_EQ(take(), "\x03\x03");
    wait(100 * kMs);
    EXPECT_EQ(take(), "\x01");
    board_says(kRawBanner);
    wait(300 * kMs);
    EXPECT_EQ(take(), microbit_program(false) + "\x04");
    board_says("OK");
    board_says(kMicrobitReady);
    ASSERT_EQ(link.state(), LedBoardLink::State::Ready);
  }

  Line line;
  std::vector<Sent> log;
  std::size_t taken = 0;
  std::int64_t now = 0;
  MicrobitLink link;
};

std::string led(std::uint8_t value) {
  const auto bytes = microbit_led_bytes(value);
  return std::string(bytes.begin(), bytes.end());
}

TEST(MicrobitLeds, EveryValueTakesTwoPrintableBytesThatTheProgramsRowsDecode) {
  for (int value = 0; value < 256; ++value) {
    const auto [high, low] = microbit_led_bytes(static_cast<std::uint8_t>(value));
    // Printable: never Ctrl+C, nor any byte the REPL acts on.
    ASSERT_GE(high, 0x20);
    ASSERT_GE(low, 0x20);
    ASSERT_LT(high, 0x7F);
    ASSERT_LT(low, 0x7F);
    // The program's own test and sums: c>>4 in (4,6), h=c>>4&2, the bits c>>3-x&1.
    ASSERT_EQ(high >> 4, 4);
    ASSERT_EQ(low >> 4, 6);
    int decoded = 0;
    for (const std::uint8_t c : {high, low}) {
      const int h = c >> 4 & 2;
      for (int x = 0; x < 4; ++x) decoded |= (c >> (3 - x) & 1) << (7 - x - 2 * h);
    }
    ASSERT_EQ(decoded, value);
  }
}

TEST(MicrobitLink, EntersTheRawReplAndSendsTheProgramInPacedChunks) {
  Fixture f;
  EXPECT_EQ(f.link.state(), LedBoardLink::State::AwaitingHello);
  f.start_program();
  // The program after the raw REPL's prompt: chunks of at most 32 bytes, 10 ms apart, so that
  // the board's 64-byte buffer never overflows.
  std::int64_t last = -1;
  std::size_t chunks = 0;
  for (const Sent& sent : f.log) {
    if (sent.bytes.size() <= 2) continue;  // Ctrl+C, Ctrl+A
    EXPECT_LE(sent.bytes.size(), 32u);
    if (last >= 0) {
      EXPECT_GE(sent.at_ns - last, 10 * kMs);
    }
    last = sent.at_ns;
    ++chunks;
  }
  EXPECT_GE(chunks, 8u);
  // Neither program has a byte that the raw REPL acts on before its end.
  for (const bool pins : {false, true}) {
    for (const char c : microbit_program(pins)) ASSERT_TRUE(c == '\n' || c >= 0x20) << int(c);
  }
}

TEST(MicrobitLink, SendsTheLatestValueWithTwoInFlightAndEndsAtTheLast) {
  Fixture f;
  f.start_program();
  f.link.show(0xA5, f.now);
  EXPECT_EQ(f.take(), "\x4A\x65");
  EXPECT_FALSE(f.link.settled());
  f.link.show(0x01, f.now);
  EXPECT_FALSE(f.link.takes_a_frame());
  for (int value = 2; value < 50; ++value) f.link.show(static_cast<std::uint8_t>(value), f.now);
  EXPECT_EQ(f.take(), led(0x01));
  f.board_says("!");
  EXPECT_EQ(f.take(), led(49));
  f.board_says("!!");
  EXPECT_TRUE(f.link.settled());
  f.link.show(49, f.now);
  EXPECT_EQ(f.take(), "");
}

TEST(MicrobitLink, AQuietBoardIsToldSilentAndSetUpAgainWithTheCurrentValue) {
  Fixture f;
  f.start_program();
  f.link.show(7, f.now);
  f.take();
  f.wait(250 * kMs);
  EXPECT_EQ(f.link.state(), LedBoardLink::State::Silent);
  f.now += 1;
  f.start_program();
  EXPECT_EQ(f.take(), led(7));
}

TEST(MicrobitLink, TheProgramEndingOrTheBoardStartingAfreshHasItSetUpAgain) {
  for (const std::string& ending :
       {std::string("\x04Traceback (most recent call last):\r\nKeyboardInterrupt: \r\n\x04>"),
        std::string("\x00MicroPython v1.9.2-34-gd64154c73 on 2017-09-01; micro:bit", 56)}) {
    Fixture f;
    f.start_program();
    f.link.show(9, f.now);
    f.board_says("!");
    f.take();
    f.board_says(ending);
    f.start_program();
    EXPECT_EQ(f.take(), led(9));
  }
}

TEST(MicrobitLink, ABoardWithoutMicroPythonIsSilentTriedOnceASecondAndLeftAlone) {
  Fixture f;
  f.wait(1900 * kMs);
  EXPECT_EQ(f.link.state(), LedBoardLink::State::AwaitingHello);
  f.wait(600 * kMs);
  EXPECT_EQ(f.link.state(), LedBoardLink::State::Silent);
  EXPECT_FALSE(f.link.answered());
  // Each try: Ctrl+C twice, Ctrl+A; a try every second after the first ones.
  f.take();
  f.wait(1600 * kMs);
  EXPECT_EQ(f.take(), "\x03\x03\x01");
  EXPECT_FALSE(f.link.leave(f.now)) << "nothing to undo";
  EXPECT_TRUE(f.link.settled());
  EXPECT_EQ(f.take(), "");
}

TEST(MicrobitLink, ABoardGivenMicroPythonLaterIsTakenAtTheNextTry) {
  Fixture f;
  f.link.show(0x80, f.now);
  f.wait(3000 * kMs);
  ASSERT_EQ(f.link.state(), LedBoardLink::State::Silent);
  f.take();
  f.wait(*f.link.next_deadline_ns() - f.now);
  f.start_program();
  EXPECT_EQ(f.take(), led(0x80));
}

TEST(MicrobitLink, LeavingStopsTheProgramAndSoftResetsTheBoard) {
  Fixture f;
  f.start_program();
  EXPECT_TRUE(f.link.leave(f.now));
  EXPECT_EQ(f.take(), "\x03");
  f.board_says("\x04Traceback (most recent call last):\r\nKeyboardInterrupt: \r\n\x04>");
  // The display darkened, which a soft reset would keep as it is.
  f.wait(100 * kMs);
  EXPECT_EQ(f.take(), "\x01" + microbit_leaving_code(false) + "\x04");
  f.board_says("OK\x04\x04>");
  EXPECT_EQ(f.take(), "\x02");
  f.board_says("\r\nMicroPython v1.9.2\r\nType \"help()\" for more information.\r\n>>> ");
  EXPECT_EQ(f.take(), "\x04");
  EXPECT_FALSE(f.link.settled());
  f.board_says("\r\nsoft reboot\r\n");
  EXPECT_TRUE(f.link.settled());
  f.link.show(1, f.now);
  f.wait(5000 * kMs);
  EXPECT_EQ(f.take(), "");
}

TEST(MicrobitLink, LeavingABoardThatStoppedAnsweringEndsInABoundedTime) {
  Fixture f;
  f.start_program();
  const std::int64_t began = f.now;
  f.link.leave(f.now);
  f.wait(1199 * kMs);
  EXPECT_FALSE(f.link.settled());
  f.wait(20 * kMs);
  EXPECT_TRUE(f.link.settled());
  EXPECT_LE(f.now - began, f.link.leave_wait_ns());
  // The same keys as ever, in case only the answers were lost.
  EXPECT_EQ(f.take(), "\x03\x01" + microbit_leaving_code(false) + "\x04\x02\x04");
}

}  // namespace
}  // namespace pelimora::boards
