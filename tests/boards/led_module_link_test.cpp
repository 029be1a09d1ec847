// The host's side of the USB LED module's protocol against scripted boards on a virtual clock:
// the bytes on the line, what is sent before the firmware's hello, lost and late bytes, resets,
// a board that goes silent and comes back, and firmware of another protocol.

#include "platform/boards/led_module_link.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "virtual_clock.hpp"

namespace pelimora::boards {
namespace {

// Nanoseconds in a millisecond: the clock and every wait here count in nanoseconds.
constexpr std::int64_t kMs = 1'000'000;
const std::string kHello = "pelimora-leds 2 firmware 2 active-high\r\n";
// One acknowledgement stands for one frame, so two frames in flight need two of these bytes before
// the link is settled.
const std::string kAck = "\x06";

std::string bytes_of(const LedModuleFrame& frame) {
  return std::string(frame.begin(), frame.end());
}
std::string led(std::uint8_t value) {
  return bytes_of(led_write_frame(value));
}
const std::string kProbe = bytes_of(probe_frame());

// Collects what the link sends. Since take() empties the string, each expectation covers just the
// bytes sent since the take() before it, and an expected "" means silence over that stretch.
struct Line : ByteSink {
  std::string sent;
  void send(std::span<const std::uint8_t> bytes) override {
    sent.append(bytes.begin(), bytes.end());
  }
  std::string take() { return std::exchange(sent, {}); }
};

// A link, its line and a virtual clock.
struct Fixture {
  // With probe_before_hello the link sends its first probe while it is being constructed, at time
  // 0. The line must therefore exist before the link, which the order of the members below
  // ensures: they are initialised as declared, whatever the order in this list.
  explicit Fixture(LedModuleLink::Options options = {}) : link(line, options, 0) {}
  // Hands over all the bytes in one call at the present time. The clock does not move, so whatever
  // the link sends in answer can be taken at once.
  void board_says(const std::string& bytes) {
    link.received({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, now);
  }
  void wait(std::int64_t ns) { let_time_pass(link, now, ns); }
  Line line;
  std::int64_t now = 0;
  LedModuleLink link;
};

TEST(LedModuleFrames, AreWrittenAsTheFirmwaresTableSaysWithEveryByteBelow0x20) {
  // Written out by hand: 0x10 | command, the value's high and low nibbles, and the remainder of
  // those twelve bits, times x^4, divided by x^4 + x + 1.
  EXPECT_EQ(led(0x00), std::string("\x10\x00\x00\x00", 4));
  // 0x001 times x^4 is 1 0000 in binary; taking 1 0011 from it leaves 0011, the last byte 0x03.
  // The lengths are given because a frame holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(led(0x01), std::string("\x10\x00\x01\x03", 4));
  EXPECT_EQ(led(0xA5), std::string("\x10\x0A\x05\x0B", 4));
  EXPECT_EQ(led(0xFF), std::string("\x10\x0F\x0F\x04", 4));
  // The command is part of what is checked: twelve bits of 0x100 leave 0x0F and those of 0x200
  // leave 0x0D. The remainder is linear, so 0x300 leaves 0x0F ^ 0x0D = 0x02.
  EXPECT_EQ(kProbe, std::string("\x11\x00\x00\x0F", 4));
  EXPECT_EQ(bytes_of(wiring_frame(LedWiring::ActiveHigh)), std::string("\x12\x00\x00\x0D", 4));
  EXPECT_EQ(bytes_of(wiring_frame(LedWiring::ActiveLow)), std::string("\x13\x00\x00\x02", 4));
  for (int value = 0; value < 256; ++value) {
    const std::string frame = led(static_cast<std::uint8_t>(value));
    for (const char byte : frame) ASSERT_LT(static_cast<std::uint8_t>(byte), 0x20) << value;
    // Only the first byte starts a frame.
    ASSERT_EQ(frame[0] & 0x10, 0x10);
    for (std::size_t i = 1; i < 4; ++i) ASSERT_EQ(frame[i] & 0x10, 0) << value;
  }
}

// Two values that differ in one nibble must have different checks. Value 0x01 is 10 00 01 03; with
// its third byte changed to 00 it still ends in 03, while the true frame of 0x00 ends in 00. The
// start byte and the check itself are not varied here.
TEST(LedModuleFrames, TheCheckCatchesEveryChangeOfOneNibble) {
  for (int value = 0; value < 256; ++value) {
    const std::string frame = led(static_cast<std::uint8_t>(value));
    for (std::size_t at = 1; at < 3; ++at) {
      for (int other = 0; other < 16; ++other) {
        std::string changed = frame;
        // Putting the same nibble back leaves a valid frame, which would rightly be equal.
        if (changed[at] == other) continue;
        changed[at] = static_cast<char>(other);
        const std::uint8_t would_be = static_cast<std::uint8_t>((changed[1] << 4) | changed[2]);
        ASSERT_NE(led(would_be), changed) << value;
      }
    }
  }
}

// Three outcomes are kept apart: a line that is no hello, or has not ended, gives nullopt; another
// protocol's line gives its number and nothing more; a protocol 2 line with a bad field gives a
// default LedModuleHello rather than nullopt.
TEST(LedModuleReplies, TheHelloLineIsTakenApart) {
  const struct {
    std::string bytes;
    std::optional<LedModuleHello> hello;
  } cases[] = {
      {kHello, LedModuleHello{2, "2", LedWiring::ActiveHigh}},
      {"pelimora-leds 2 firmware 7 active-low\r\n", LedModuleHello{2, "7", LedWiring::ActiveLow}},
      // What a boot loader sent before, on the same line.
      {std::string("\x14\x10\xff", 3) + kHello, LedModuleHello{2, "2", LedWiring::ActiveHigh}},
      {"pelimora-leds 1\r\n", LedModuleHello{1, "", LedWiring::ActiveHigh}},
      {"pelimora-leds 3 something new\r\n", LedModuleHello{3, "", LedWiring::ActiveHigh}},
      {"pelimora-leds 2 firmware x active-high\r\n", LedModuleHello{}},
      {"pelimora-leds 2 firmware 2 sideways\r\n", LedModuleHello{}},
      {"pelimora-leds\r\n", std::nullopt},
      {"AT\r\nOK\r\n", std::nullopt},
      {"pelimora-leds 2 firmware 2 active-high", std::nullopt},  // not ended yet
  };
  for (const auto& [bytes, hello] : cases) {
    // A new reader for each case, so that an unended line cannot run into the next one.
    LedModuleReplyReader reader;
    const auto replies =
        reader.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(replies.hello, hello) << bytes;
  }
}

TEST(LedModuleLink, SendsNothingButProbesBeforeTheHelloAndOnlyWhereAllowed) {
  Fixture found_by_auto;
  found_by_auto.link.show(5, 0);
  found_by_auto.wait(10'000 * kMs);
  EXPECT_EQ(found_by_auto.line.take(), "") << "a device auto mode found";
  // No timer is set either, so a driver that sleeps until the next deadline is not woken for this
  // board.
  EXPECT_EQ(found_by_auto.link.next_deadline_ns(), std::nullopt);

  Fixture named({.timings = {}, .probe_before_hello = true, .wiring = std::nullopt});
  EXPECT_EQ(named.line.take(), kProbe) << "at once: a board that did not reset";
  // A value shown before the hello is kept, not sent; it goes out as led(5) once the hello has
  // come.
  named.link.show(5, 0);
  named.wait(1999 * kMs);
  EXPECT_EQ(named.line.take(), "") << "a boot loader's window without a probe";
  named.wait(2 * kMs);
  EXPECT_EQ(named.line.take(), kProbe) << "one every two seconds before the first hello";
  // The clock goes from 2001 ms to 8001 ms, past the probes due at 4000, 6000 and 8000 ms.
  named.wait(6000 * kMs);
  EXPECT_EQ(named.line.take(), kProbe + kProbe + kProbe);
  named.board_says(kHello);
  EXPECT_EQ(named.line.take(), led(5));
  EXPECT_EQ(named.link.state(), LedModuleLink::State::Ready);
}

TEST(LedModuleLink, SendsOnlyChangesWithTwoFramesInFlightAndEndsAtTheLastValue) {
  Fixture f;
  f.board_says(kHello);
  EXPECT_EQ(f.line.take(), "") << "nothing wanted yet";
  f.link.show(1, 0);
  f.link.show(2, 0);
  f.link.show(3, 0);
  f.link.show(4, 0);
  EXPECT_EQ(f.line.take(), led(1) + led(2));
  // One acknowledgement frees one of the two places. 3 was replaced by 4 while both were taken, so
  // it is never sent; 2 and 4 are then in flight, hence the two acknowledgements below.
  f.board_says(kAck);
  EXPECT_EQ(f.line.take(), led(4)) << "the latest value, not the ones in between";
  f.board_says(kAck + kAck);
  EXPECT_TRUE(f.link.settled());
  f.link.show(4, 0);
  EXPECT_EQ(f.line.take(), "") << "no change";
  EXPECT_EQ(f.link.next_deadline_ns(), std::nullopt) << "nothing to wait for";
}

TEST(LedModuleLink, ALostFrameOrAckHasTheBoardProbedThenTheLedsSentAgain) {
  Fixture f;
  f.board_says(kHello);
  f.link.show(9, f.now);
  EXPECT_EQ(f.line.take(), led(9));
  f.wait(99 * kMs);
  EXPECT_EQ(f.line.take(), "");
  // The wait for an acknowledgement ends at exactly 100 ms: nothing at 99, the probe at 100.
  f.wait(1 * kMs);
  EXPECT_EQ(f.line.take(), kProbe);
  EXPECT_EQ(f.link.state(), LedModuleLink::State::Silent);
  f.link.show(10, f.now);
  EXPECT_EQ(f.line.take(), "") << "nothing but probes while silent";
  // From 100 ms to 5100 ms, with the last probe due just at the end, which let_time_pass still
  // fires.
  f.wait(5000 * kMs);
  EXPECT_EQ(f.line.take(), kProbe + kProbe + kProbe + kProbe + kProbe) << "one probe a second";
  // The board comes back (replugged, or its line cleared), and answers.
  f.board_says(kHello);
  EXPECT_EQ(f.line.take(), led(10));
  f.board_says(kAck);
  EXPECT_TRUE(f.link.settled());
}

// A late acknowledgement can't show which values the board holds, so it neither ends the silence
// nor settles the link. Only the hello does the former, and the value is then sent afresh.
TEST(LedModuleLink, ABoardThatAnswersLateIsProbedAndItsLateAckChangesNothing) {
  Fixture f;
  f.board_says(kHello);
  f.link.show(7, f.now);
  f.wait(150 * kMs);
  EXPECT_EQ(f.line.take(), led(7) + kProbe);
  f.board_says(kAck);  // the late acknowledgement
  EXPECT_EQ(f.link.state(), LedModuleLink::State::Silent);
  EXPECT_FALSE(f.link.settled());
  f.board_says(kHello);  // the probe's answer
  EXPECT_EQ(f.line.take(), led(7));
}

TEST(LedModuleLink, AResetMidFrameHasTheCurrentLedsSentAgain) {
  Fixture f;
  f.board_says(kHello);
  f.link.show(0x55, f.now);
  f.link.show(0xAA, f.now);
  EXPECT_EQ(f.line.take(), led(0x55) + led(0xAA));
  // The board resets: its boot loader's bytes, then the firmware's hello.
  f.board_says(std::string("\x14\x10\x00", 3) + kHello);
  // The hello empties the count of frames in flight. Had the two old frames still counted, there
  // would be no place for this one, and the single acknowledgement below would not settle the
  // link.
  EXPECT_EQ(f.line.take(), led(0xAA));
  f.board_says(kAck);
  EXPECT_TRUE(f.link.settled());
}

TEST(LedModuleLink, GarbageFromTheBoardIsIgnored) {
  Fixture f;
  f.board_says(kHello);
  f.link.show(3, f.now);
  f.line.take();
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(1);
  std::string garbage;
  for (int i = 0; i < 2000; ++i) {
    const auto byte = static_cast<char>(random() % 256);
    // An acknowledgement byte in the garbage would count as a real one and settle the link too
    // early.
    if (byte != '\x06') garbage += byte;
  }
  f.board_says(garbage);
  EXPECT_EQ(f.link.state(), LedModuleLink::State::Ready);
  // The frame was still waiting for its answer, and a single real acknowledgement completes it.
  f.board_says(kAck);
  EXPECT_TRUE(f.link.settled());
}

TEST(LedModuleLink, FirmwareOfAnotherProtocolIsNeverWrittenTo) {
  for (const std::string hello : {"pelimora-leds 1\r\n", "pelimora-leds 3 x\r\n"}) {
    Fixture f({.timings = {}, .probe_before_hello = true, .wiring = std::nullopt});
    // Drops the probe sent at construction, before the protocol was known; from the hello on,
    // neither probes nor values may follow.
    f.line.take();
    f.board_says(hello);
    EXPECT_EQ(f.link.state(), LedModuleLink::State::Refused);
    f.link.show(1, f.now);
    f.wait(5000 * kMs);
    EXPECT_EQ(f.line.take(), "") << hello;
    // The hello is kept even when refused, so a caller can still read which protocol the board
    // speaks.
    ASSERT_TRUE(f.link.hello());
  }
}

// The board reports active-high but active-low is wanted, so the wiring frame goes first and the
// value is held back. The board confirms with a new hello naming the new wiring, and only then is
// led(1) sent.
TEST(LedModuleLink, TheWiringWantedIsSetOnceThenTheLedsGo) {
  Fixture f({.timings = {}, .probe_before_hello = false, .wiring = LedWiring::ActiveLow});
  f.link.show(1, f.now);
  f.board_says(kHello);
  EXPECT_EQ(f.line.take(), bytes_of(wiring_frame(LedWiring::ActiveLow)));
  f.wait(1000 * kMs);
  EXPECT_EQ(f.line.take(), kProbe) << "its answer lost: asked again";
  f.board_says("pelimora-leds 2 firmware 2 active-low\r\n");
  EXPECT_EQ(f.line.take(), led(1));
  EXPECT_EQ(f.link.hello()->wiring, LedWiring::ActiveLow);

  // The hello already names the wanted wiring, so no wiring frame is sent and the value goes
  // straight out.
  Fixture kept({.timings = {}, .probe_before_hello = false, .wiring = LedWiring::ActiveLow});
  kept.board_says("pelimora-leds 2 firmware 2 active-low\r\n");
  kept.link.show(1, kept.now);
  EXPECT_EQ(kept.line.take(), led(1)) << "already so";
}

}  // namespace
}  // namespace pelimora::boards
