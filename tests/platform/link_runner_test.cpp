// The Linux runner of a serial protocol's logic, over a socket pair standing for the line: what
// the descriptor cannot take at once is written later, bytes that come reach the protocol, a
// hang-up is an error, and the deadline ends the run.

#include "platform/posix/link_runner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace pelimora::posix {
namespace {

// Sends `sending` at once, then takes what comes.
class Talker : public LinkProtocol {
 public:
  Talker(ByteSink& sink, const std::vector<std::uint8_t>& sending) { sink.send(sending); }
  void received(std::span<const std::uint8_t> bytes, std::int64_t) override {
    came.append(bytes.begin(), bytes.end());
  }
  void advance(std::int64_t) override {}
  std::optional<std::int64_t> next_deadline_ns() const override { return std::nullopt; }
  std::string came;
};

class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    ASSERT_EQ(::fcntl(ends_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(ends_[0]);
    if (ends_[1] >= 0) ::close(ends_[1]);
  }
  int ours() const { return ends_[0]; }
  int peer() const { return ends_[1]; }
  void hang_up_peer() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST_F(Line, WhatTheDescriptorCannotTakeAtOnceGoesLaterAndTheAnswerComesIn) {
  // Far more than a socket's buffer: most of it waits in the sink.
  const std::vector<std::uint8_t> sending(4 << 20, 0x5A);
  const posix::MonotonicClock clock;
  FdByteSink sink(ours());
  Talker talker(sink, sending);
  // Nobody reads yet: the socket took what its buffer holds.
  EXPECT_FALSE(sink.empty());
  std::thread peer_side([&] {
    std::size_t got = 0;
    char buffer[65536];
    while (got < sending.size()) {
      const ssize_t n = ::read(peer(), buffer, sizeof buffer);
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
    }
    (void)!::write(peer(), "ok", 2);
  });
  const LinkEnd end = run_link(
      ours(), sink, talker, [&] { return talker.came == "ok"; }, clock,
      clock.elapsed_ns() + 60'000'000'000);
  // The peer's reads end however the run ended.
  ::shutdown(ours(), SHUT_WR);
  peer_side.join();
  EXPECT_EQ(end, LinkEnd::Finished);
  EXPECT_TRUE(sink.empty());
}

TEST_F(Line, APeerThatHangsUpIsALinkError) {
  hang_up_peer();
  const posix::MonotonicClock clock;
  FdByteSink sink(ours());
  Talker talker(sink, {});
  EXPECT_THROW(
      run_link(
          ours(), sink, talker, [] { return false; }, clock, clock.elapsed_ns() + 60'000'000'000),
      posix::LinkError);
}

TEST_F(Line, TheDeadlineEndsARunThatNothingMovesOn) {
  const posix::MonotonicClock clock;
  FdByteSink sink(ours());
  Talker talker(sink, {});
  const std::int64_t deadline = clock.elapsed_ns() + 20'000'000;
  EXPECT_EQ(run_link(
                ours(), sink, talker, [] { return false; }, clock, deadline),
            LinkEnd::DeadlinePassed);
  EXPECT_GE(clock.elapsed_ns(), deadline);
}

}  // namespace
}  // namespace pelimora::posix
