// The Linux platform's own logic: the LED log format, frame pacing, the hand-over of redirected
// keys, signals, and a whole platform (the host with the terminal front end) driven through pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "../deadlines.hpp"
#include "platform/linux/frame_pacing.hpp"
#include "platform/linux/input_reader.hpp"
#include "platform/linux/key_queue.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/linux/linux_host.hpp"
#include "platform/linux/signals.hpp"
#include "platform/terminal/terminal_front_end.hpp"
#include "recording_front_end.hpp"

namespace pelimora::linux_platform {
namespace {

// The process id keeps test runs that go on at the same time out of each other's files; within one
// run, each test has to pass a name of its own.
std::string temporary_path(const std::string& name) {
  return ::testing::TempDir() + "pelimora_" + std::to_string(::getpid()) + "_" + name;
}

// Counts line ends, so a last line cut off before its newline does not count as a row.
std::size_t rows_of(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A file that cannot be opened reads as empty text, so a test that must tell a missing file from
// an empty one has to ask the file system.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Goes in as the callback that tells of waiting for a FIFO's reader. The paths it is used with are
// no FIFOs, so a call fails the test.
void no_reader_expected(const std::string& message) {
  ADD_FAILURE() << message;
}

TEST(LedLog, GathersItsLinesAndEmptiesAnExistingFileOnlyOnceStarted) {
  const std::string path = temporary_path("leds.txt");
  // The unnamed stream closes at the end of this statement, so the contents are in the file before
  // the log opens it.
  std::ofstream(path) << "old contents\n";
  {
    LedLog log(path, LedLog::kDefaultLimit, no_reader_expected);
    EXPECT_EQ(file_text(path), "old contents\n");
    log.start();
    EXPECT_EQ(file_text(path), "");
    EXPECT_EQ(log.append(0, 0), std::nullopt);
    // Times are cut to whole microseconds, not rounded: 1,234,567,999 ns is written as 1.234567.
    EXPECT_EQ(log.append(1'234'567'999, 255), std::nullopt);
    EXPECT_TRUE(log.has_pending());
    EXPECT_EQ(file_text(path), "");
    EXPECT_EQ(log.flush(), std::nullopt);
    EXPECT_FALSE(log.has_pending());
    EXPECT_EQ(file_text(path), "0.000000 0\n1.234567 255\n");
    // One day and 1,000 ns, so the last of the six decimals is 1. The line is left unflushed on
    // purpose: the destructor has to write it.
    EXPECT_EQ(log.append(86'400'000'001'000, 5), std::nullopt);
  }
  // What waits is written at the end.
  EXPECT_EQ(file_text(path), "0.000000 0\n1.234567 255\n86400.000001 5\n");
  // A flood is written in large pieces before its time has come: memory stays bounded.
  LedLog log(path, 0, no_reader_expected);
  log.start();
  // Each line is 11 bytes, about 1.1 million in all. With more than 900,000 of them in the file
  // and no flush called, less than 200,000 bytes can still be held in memory.
  for (int i = 0; i < 100'000; ++i) ASSERT_EQ(log.append(i, 1), std::nullopt);
  EXPECT_GT(file_text(path).size(), 900'000u);
}

TEST(LedLog, AStartThatFailsLeavesTheFileAsItWas) {
  const std::string kept = temporary_path("kept.txt");
  std::ofstream(kept) << "yesterday's lesson\n";
  const std::string created = temporary_path("created.txt");
  ::unlink(created.c_str());
  {
    // Neither log is started. Opening creates the missing file, but going out of scope has to
    // remove it again, leave the existing one alone and drop the line appended to neither's start.
    LedLog existing(kept, LedLog::kDefaultLimit, no_reader_expected);
    LedLog made(created, LedLog::kDefaultLimit, no_reader_expected);
    EXPECT_TRUE(std::filesystem::exists(created));
    (void)existing.append(0, 1);
  }
  EXPECT_EQ(file_text(kept), "yesterday's lesson\n");
  EXPECT_FALSE(std::filesystem::exists(created));
}

TEST(LedLog, NamesTheFileAndTheReasonWhenItCannotBeOpened) {
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/nonexistent-directory/leds.txt",
       "cannot open the LED log /nonexistent-directory/leds.txt: No such file or directory; its "
       "folder must exist"},
      {"/", "cannot open the LED log /: Is a directory; name a file in it"},
  };
  // The constructor itself must throw, with the system's reason followed by a hint that fits it: a
  // missing folder and a path that is a folder get different advice.
  for (const auto& c : cases) {
    try {
      LedLog log(c.path, LedLog::kDefaultLimit, no_reader_expected);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(LedLog, StopsAtItsLimitWithALastLineSayingSo) {
  const std::string path = temporary_path("limited.txt");
  LedLog log(path, 30, no_reader_expected);
  log.start();
  EXPECT_EQ(log.append(0, 1), std::nullopt);
  EXPECT_EQ(log.append(0, 2), std::nullopt);  // 22 bytes: a third line would pass 30
  // Two lines make 22 bytes and a third would make 33. The append that hits the limit returns the
  // message; the one after it is dropped without a word.
  EXPECT_EQ(log.append(0, 3),
            "it reached its limit of 30 bytes and stops (--led-log-limit=SIZE, 0 for none)");
  EXPECT_EQ(log.append(0, 4), std::nullopt);
  EXPECT_EQ(log.flush(), std::nullopt);
  // The closing line comes on top of the limit, so the finished file is longer than 30 bytes.
  EXPECT_EQ(file_text(path),
            "0.000000 1\n0.000000 2\n"
            "# the LED log stops here: it reached its limit of 30 bytes (--led-log-limit)\n");
}

// Suffixes are decimal and case matters: 200k is 200,000, while 5m is refused. Of the two values
// that are too large, the first overflows 64 bits as plain digits and the second only once
// multiplied by its suffix. A plain 0 is a valid size, distinct from the nullopt of a text that
// does not parse.
TEST(LedLog, LimitSizesTakeTheirSuffixes) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"0", 0},
      {"5000", 5000},
      {"200k", 200'000},
      {"100M", 100'000'000},
      {"2G", 2'000'000'000},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"5m", std::nullopt},
      {"5MB", std::nullopt},
      {"-1", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"99999999999G", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_led_log_limit(c.text), c.bytes) << c.text;
}

TEST(LedLog, AFailedWriteIsToldOnceAndEndsTheLog) {
  // This device opens like a file but refuses every write with ENOSPC. The append only gathers the
  // line, so the failure shows at the flush; after that, lines are dropped and a flush has nothing
  // to report.
  LedLog full("/dev/full", LedLog::kDefaultLimit, no_reader_expected);
  full.start();
  EXPECT_EQ(full.append(0, 1), std::nullopt);
  EXPECT_EQ(full.flush(), std::string(std::strerror(ENOSPC)) + " (/dev/full)");
  EXPECT_EQ(full.append(1000, 2), std::nullopt);
  EXPECT_EQ(full.flush(), std::nullopt);

  // A FIFO: with no reader the start says so, then waits for one; a reader that quits is told.
  const std::string fifo = temporary_path("leds.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = -1;
  std::string waiting;
  {
    // Opening a FIFO for writing waits for a reader, so the callback has to supply one or the
    // constructor would not return. O_NONBLOCK lets the reading side open although no writer is
    // there yet.
    LedLog log(fifo, LedLog::kDefaultLimit, [&](const std::string& message) {
      waiting = message;
      reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    });
    ASSERT_GE(reader, 0);
    EXPECT_EQ(waiting,
              "waiting for a reader on " + fifo + " (the LED log is a FIFO; Ctrl+C gives up)");
    log.start();
    EXPECT_EQ(log.append(0, 5), std::nullopt);
    EXPECT_EQ(log.flush(), std::nullopt);
    char line[32] = {};
    // The line is 11 bytes long and the buffer starts out zeroed, so the text is terminated for
    // the comparison below.
    EXPECT_EQ(::read(reader, line, sizeof line), 11);
    EXPECT_STREQ(line, "0.000000 5\n");
    ::close(reader);
    // The program's own SIGPIPE handling leaves the kernel's signal to the write's EPIPE.
    SignalHandling signals;
    EXPECT_EQ(log.append(1000, 6), std::nullopt);
    // Writing to a FIFO without a reader raises SIGPIPE, whose default action would end the test
    // process. With the handling in place the write fails with EPIPE instead, and the signal does
    // not count as a request to terminate.
    EXPECT_EQ(log.flush(), "its reader has gone (" + fifo + ")");
    EXPECT_EQ(signals.termination_signal(), 0);
    EXPECT_EQ(log.append(2000, 7), std::nullopt);
  }
  ::unlink(fifo.c_str());
}

// A change returns true when it may be drawn now. One that comes too early returns false but is
// remembered: after a frame at 5, it falls due at 5 + kFrameIntervalNs. Drawing clears it, so
// however late it gets nothing is due until the next change.
TEST(FramePacing, DrawsAtOnceThenAtMostOncePerIntervalWithoutLosingTheLastChange) {
  FramePacing pacing;
  EXPECT_FALSE(pacing.due_time());
  ASSERT_TRUE(pacing.change(5));
  pacing.drawn(5);
  EXPECT_FALSE(pacing.change(5 + kFrameIntervalNs - 1));
  EXPECT_EQ(pacing.due_time(), 5 + kFrameIntervalNs);
  EXPECT_FALSE(pacing.due(5 + kFrameIntervalNs - 1));
  EXPECT_TRUE(pacing.due(5 + kFrameIntervalNs));
  pacing.drawn(5 + kFrameIntervalNs);
  EXPECT_FALSE(pacing.due(1'000'000'000));
  EXPECT_TRUE(pacing.change(1'000'000'000));
}

// Sets just the character and leaves the numeric fields around it at zero, which is enough to tell
// the events of the queue tests apart.
KeyEvent key(std::uint8_t character) {
  return {true, 0, character, 0};
}

TEST(KeyQueue, TerminalKeysAreHandedOverTogether) {
  KeyQueue queue(false);
  queue.push(key('a'));
  queue.push(key('b'));
  EXPECT_EQ(queue.poll(), key('a'));
  EXPECT_EQ(queue.poll(), key('b'));
  EXPECT_EQ(queue.poll(), std::nullopt);
}

// With true, a look that finds nothing follows each key handed over, so a program that empties the
// keyboard before it asks does not swallow the whole input. ready_for_wait() lifts that pause,
// which is why '3' and '4' come without an empty look between them.
TEST(KeyQueue, RedirectedKeysComeOnePerLookAndAWaitEndsOnTheNext) {
  KeyQueue queue(true);
  for (const char c : {'1', '2', '3', '4'}) queue.push(key(static_cast<std::uint8_t>(c)));
  // A look takes in everything received: one key, then nothing.
  EXPECT_EQ(queue.poll(), key('1'));
  EXPECT_EQ(queue.poll(), std::nullopt);
  EXPECT_EQ(queue.poll(), key('2'));
  // A wait right after a key was handed over still sees the next one as new.
  EXPECT_TRUE(queue.ready_for_wait());
  EXPECT_EQ(queue.poll(), key('3'));
  EXPECT_TRUE(queue.ready_for_wait());
  EXPECT_EQ(queue.poll(), key('4'));
  EXPECT_FALSE(queue.ready_for_wait());
  EXPECT_EQ(queue.poll(), std::nullopt);
}

// A flood of input (yes into the terminal) once grew the process to gigabytes: the reader holds
// a bounded queue, leaves the rest in the kernel, which holds up the writer, and loses nothing.
TEST(InputReader, StopsReadingWhileItsQueueIsFullAndLosesNothing) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
  std::string sent;
  // Counting upwards makes the text differ from place to place, so a lost, doubled or swapped
  // piece shows in the final comparison.
  for (int i = 0; sent.size() < 1'000'000; ++i) sent += std::to_string(i) + ' ';
  std::string received;
  {
    InputReader reader(pipe_fds[0]);
    // Write until the pipe takes no more for a while: the reader has stopped.
    std::size_t written = 0;
    for (;;) {
      const ssize_t n = ::write(pipe_fds[1], sent.data() + written, sent.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      // A failed write means the pipe is full for now. If it stays full for 200 ms, the reader is
      // taken to have stopped; otherwise the loop writes on.
      pollfd writable{pipe_fds[1], POLLOUT, 0};
      if (::poll(&writable, 1, 200) == 0) break;
    }
    int in_kernel = 0;
    // Ask for the pipe's fill before taking: the take makes room in the queue, and the reader
    // would then go on emptying the pipe. The queue and the pipe together must account for every
    // byte written.
    ASSERT_EQ(::ioctl(pipe_fds[0], FIONREAD, &in_kernel), 0);
    EXPECT_FALSE(reader.take(received));
    EXPECT_EQ(received.size(), InputReader::kBufferLimit);
    EXPECT_EQ(received.size() + static_cast<std::size_t>(in_kernel), written);
    // Taken as the program takes it, all of it comes, in order (the writer gives up after ten
    // seconds, should the reader stop).
    std::thread writer([&] {
      EXPECT_TRUE(testing::write_within(pipe_fds[1], std::string_view(sent).substr(written),
                                        std::chrono::seconds(10)));
      ::close(pipe_fds[1]);
    });
    bool ended = false;
    // Once the writer closes its end, take() returns true after the last bytes. Each take adds to
    // what was received before, so the limit is checked on the growth alone.
    while (!ended) {
      pollfd ready{reader.ready_fd(), POLLIN, 0};
      ASSERT_EQ(::poll(&ready, 1, 10'000), 1);
      const std::size_t before = received.size();
      ended = reader.take(received);
      EXPECT_LE(received.size() - before, InputReader::kBufferLimit);
    }
    writer.join();
  }
  EXPECT_EQ(received, sent);
  ::close(pipe_fds[0]);
}

// Under a flood of keys from a terminal every round of looks at the keyboard ends, with a bounded
// batch: the program's clock and screen go on between two rounds.
TEST(TerminalKeys, EachRoundOfLooksEndsUnderAFloodOfKeys) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  // Keys as fast as the terminal takes them, until the test ends (on every way out). The writes
  // do not block: once the loop has ended nobody reads, and a blocked write would never see the
  // end of the flood.
  ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
  struct Flood {
    explicit Flood(int fd)
        : thread([this, fd] {
            const std::string keys(4096, 'a');
            while (on) {
              pollfd writable{fd, POLLOUT, 0};
              // The 50 ms limit makes the thread look at the flag again even when the terminal
              // takes nothing, so the destructor's join comes back soon.
              if (::poll(&writable, 1, 50) == 1) {
                [[maybe_unused]] const ssize_t n = ::write(fd, keys.data(), keys.size());
              }
            }
          }) {}
    ~Flood() {
      on = false;
      thread.join();
    }
    // Must stay above the thread: members are initialized in the order of their declaration, and
    // the thread reads the flag as soon as it starts.
    std::atomic<bool> on{true};
    std::thread thread;
  };
  {
    // Declared before the host, so it is destroyed after it: keys keep coming until the host is
    // gone.
    const Flood flood(master);
    const terminal::TerminalSetup setup{slave, output[1]};
    LinuxHost host({}, [&](const HostServices& services) {
      return std::make_unique<terminal::TerminalFrontEnd>(services, setup);
    });
    std::size_t total = 0;
    while (total < 200'000) {
      ASSERT_EQ(host.wait_event(std::nullopt), WaitOutcome::Ready);
      std::size_t keys = 0;
      // One round: looks until the queue answers with nothing. The count inside turns a round
      // without end into a failure instead of a hang.
      while (const auto key = host.poll_event()) {
        ASSERT_EQ(key->character, 'a');
        ASSERT_LT(++keys, 1'000'000u) << "the round never ends";
      }
      // A round may hand over at most what the key queue and the reader's buffer hold together.
      EXPECT_LE(keys, KeyQueue::kCapacity + InputReader::kBufferLimit);
      total += keys;
    }
  }
  for (const int fd : {master, slave, output[0], output[1]}) ::close(fd);
}

// The second variable decides first: truecolor or 24bit gives full color even with a plain xterm.
// Without it, a 256color name gives the palette, and the remaining names, or none at all, the
// basic colors.
TEST(ColorDepth, FollowsTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    terminal::ColorDepth depth;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", terminal::ColorDepth::TrueColor},
      {"xterm", "24bit", terminal::ColorDepth::TrueColor},
      {"tmux-256color", nullptr, terminal::ColorDepth::Palette256},
      {"linux", nullptr, terminal::ColorDepth::Basic},
      {nullptr, nullptr, terminal::ColorDepth::Basic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::color_depth_of(c.term, c.colorterm), c.depth)
        << (c.term ? c.term : "(unset)");
  }
}

TEST(SignalHandling, TerminationAndResizeAreNotedAndWakeTheWaits) {
  SignalHandling signals;
  EXPECT_EQ(signals.termination_signal(), 0);
  EXPECT_FALSE(signals.take_resize());
  ::raise(SIGWINCH);
  char byte = 0;
  // raise() returns after the handler has run, so the byte that wakes a wait is already there to
  // read.
  EXPECT_EQ(::read(signals.wake_fd(), &byte, 1), 1);
  EXPECT_TRUE(signals.take_resize());
  EXPECT_FALSE(signals.take_resize());
  ::raise(SIGTERM);
  EXPECT_EQ(signals.termination_signal(), SIGTERM);
  signals.drain_wake_fd();
  // Reading the emptied descriptor fails at once instead of blocking, so a drain can read until
  // nothing is left.
  EXPECT_EQ(::read(signals.wake_fd(), &byte, 1), -1);
}

// A whole platform on pipes: redirected input and output.
class PipedPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(input_), 0);
    ASSERT_EQ(::pipe(output_), 0);
  }
  void TearDown() override {
    // Ends closed earlier hold -1, for which close() just fails. Without that mark a second close
    // could hit an unrelated descriptor that had got the same number.
    for (int fd : {input_[0], input_[1], output_[0], output_[1]}) ::close(fd);
  }
  // The platform reads input_[0] and writes output_[1].
  std::unique_ptr<LinuxHost> platform(HostSetup setup = {}) {
    // The front end gets the test's pipes in place of the process's own input and output, so the
    // tests run the same with or without a terminal.
    const terminal::TerminalSetup pipes{input_[0], output_[1]};
    return std::make_unique<LinuxHost>(std::move(setup), [&](const HostServices& host) {
      return std::make_unique<terminal::TerminalFrontEnd>(host, pipes);
    });
  }
  void type(const std::string& text) {
    // The write end blocks when full, and the test's own thread is the one that reads later: keep
    // the text well below a pipe's capacity.
    ASSERT_EQ(::write(input_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void end_input() {
    ::close(input_[1]);
    input_[1] = -1;
  }
  // What the platform wrote, once it is gone.
  std::string output() {
    ::close(output_[1]);
    output_[1] = -1;
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    // The read returns 0 only when no write end is open any more, hence the close above.
    while ((n = ::read(output_[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
};

TEST_F(PipedPlatform, KeysComeOneALookAndAnUntimedWaitEndsTheRunAtTheEndOfInput) {
  auto run = platform();
  EXPECT_TRUE(run->console_redirected());
  type("a\nb");
  end_input();
  ASSERT_EQ(run->wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(run->poll_event(), (KeyEvent{true, 0x1E, 'a', 0}));
  EXPECT_EQ(run->poll_event(), std::nullopt);
  // The line feed from the pipe arrives as the Enter key, character 13.
  EXPECT_EQ(run->poll_event(), (KeyEvent{true, 0x1C, 13, 0}));
  EXPECT_EQ(run->wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(run->poll_event(), (KeyEvent{true, 0x30, 'b', 0}));
  EXPECT_EQ(run->poll_event(), std::nullopt);
  // A timed wait still lasts its time; only a wait for a key that cannot come ends the run.
  const std::int64_t deadline = run->elapsed_ns() + 2'000'000;
  EXPECT_EQ(run->wait_event(deadline), WaitOutcome::Ready);
  EXPECT_GE(run->elapsed_ns(), deadline);
  EXPECT_EQ(run->wait_event(std::nullopt), WaitOutcome::InputEnded);
}

TEST_F(PipedPlatform, TheOutputIsTheTranscriptInUtf8) {
  {
    auto run = platform();
    for (const int code : {68, 130, 112, 0, 254})  // D é p, the blank 0, ■
      run->transcript_glyph(static_cast<std::uint8_t>(code));
    run->transcript_line_break();
    // The bell leaves no trace in redirected output: the text below ends with the line break.
    run->bell();
  }
  EXPECT_EQ(output(), "D\u00e9p \u25a0\n");
}

struct FailingLeds final : leds::LedOutput {
  // The count lives in the test and is held by reference, because the device itself belongs to the
  // host and may be gone when the count is checked.
  explicit FailingLeds(int& writes) : writes_(writes) {}
  void write(std::uint16_t, std::uint8_t) override {
    ++writes_;
    throw leds::DeviceError("cable pulled");
  }
  std::string description() const override { return "test device"; }
  int& writes_;
};

TEST_F(PipedPlatform, AFailingLedDeviceIsDroppedAndTheLogGoesOn) {
  const std::string log = temporary_path("platform_leds.txt");
  int writes = 0;
  {
    HostSetup setup;
    setup.leds = std::make_unique<FailingLeds>(writes);
    setup.led_log = std::make_unique<LedLog>(log, LedLog::kDefaultLimit, no_reader_expected);
    auto run = platform(std::move(setup));
    run->write_port(888, 5);
    run->write_port(888, 6);
  }
  // The first write threw and the device was dropped, so the second never reached it. The log has
  // both rows all the same, written at the latest when the host was destroyed.
  EXPECT_EQ(writes, 1);
  const std::string lines = file_text(log);
  EXPECT_EQ(rows_of(lines), 2u) << lines;
  EXPECT_TRUE(lines.ends_with(" 6\n")) << lines;
}

TEST_F(PipedPlatform, TheLedLogIsWrittenWithinItsIntervalWhileTheProgramWaits) {
  const std::string log = temporary_path("waiting_leds.txt");
  HostSetup setup;
  setup.led_log = std::make_unique<LedLog>(log, LedLog::kDefaultLimit, no_reader_expected);
  auto run = platform(std::move(setup));
  run->write_port(888, 5);
  // The log is started, so the file exists, but the line is still waiting in memory.
  EXPECT_EQ(file_text(log), "");
  const std::int64_t deadline = run->elapsed_ns() + LedLog::kFlushIntervalNs + 5'000'000;
  EXPECT_EQ(run->wait_event(deadline), WaitOutcome::Ready);
  EXPECT_GE(run->elapsed_ns(), deadline);
  // The host is still alive here, so the row was written during the wait and not by the log's
  // destructor.
  EXPECT_EQ(rows_of(file_text(log)), 1u);
}

TEST_F(PipedPlatform, ATerminationSignalUnwindsFromTheNextPlatformCall) {
  auto run = platform();
  ::raise(SIGTERM);
  try {
    // The signal was only noted when it was raised; this call turns it into an exception, so that
    // destructors run on the way out.
    run->poll_event();
    FAIL() << "no unwinding";
  } catch (const TerminationRequested& request) {
    EXPECT_EQ(request.signal_number, SIGTERM);
  }
}

TEST(LinuxHost, GivesAnyFrontEndTheLedLightAndTheNoticesAndWaitsThroughItsWakeUps) {
  int writes = 0;
  HostSetup setup;
  setup.leds = std::make_unique<FailingLeds>(writes);
  RecordingFrontEnd* front_end = nullptr;
  LinuxHost host(std::move(setup), [&](const HostServices& services) {
    auto made = std::make_unique<RecordingFrontEnd>(services);
    // The host owns the front end. This pointer is for looking at what it recorded and is valid
    // only while the host lives.
    front_end = made.get();
    return made;
  });
  host.write_port(888, 0b1000'0001);
  // The failure's notice and then the byte itself ask for frames: the last one saw the byte alone.
  const std::array<float, 8> lit{1, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(front_end->light, lit);
  EXPECT_EQ(front_end->notices,
            (std::vector<std::string>{"LED output: test device",
                                      "LED device failed: cable pulled; going on with the board"}));
  // A single wait_event call, after which the front end has counted three waits.
  EXPECT_EQ(host.wait_event(std::nullopt), WaitOutcome::Ready);
  EXPECT_EQ(front_end->waits, 3);
}

TEST(LinuxHost, ALedLogWriteThatFailsIsToldOnceAndTheRunGoesOn) {
  HostSetup setup;
  setup.led_log = std::make_unique<LedLog>("/dev/full", LedLog::kDefaultLimit, no_reader_expected);
  RecordingFrontEnd* front_end = nullptr;
  LinuxHost host(std::move(setup), [&](const HostServices& services) {
    auto made = std::make_unique<RecordingFrontEnd>(services);
    front_end = made.get();
    return made;
  });
  // Enough lines to be written before their time.
  for (int i = 0; i < 10'000; ++i) host.write_port(888, 1);
  EXPECT_EQ(front_end->notices,
            (std::vector<std::string>{
                "LED output: the on-screen board",
                std::string("LED log: ") + std::strerror(ENOSPC) + " (/dev/full)"}));
}

}  // namespace
}  // namespace pelimora::linux_platform
