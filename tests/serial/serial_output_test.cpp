// The host's side of the USB LED module against pseudo-terminals standing for boards: the hello
// that opening waits for and its failures, the flow of LED writes, a board that hangs up, and
// auto mode's search.

#include "platform/leds/serial_output.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../platform/recording_front_end.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/leds/ppdev_output.hpp"
#include "platform/leds/serial_discovery.hpp"
#include "platform/leds/serial_fallback_output.hpp"
#include "platform/leds/serial_port.hpp"
#include "platform/leds/serial_protocol.hpp"
#include "platform/linux/linux_host.hpp"
#include "pty.hpp"

namespace pelimora::serial_test {
namespace {

using namespace std::chrono_literals;
using leds::SerialTimings;
using ::testing::HasSubstr;

constexpr const char* kHello = "pelimora-leds 1\r\n";

std::string frame_bytes(const leds::SerialFrame& frame) {
  return std::string(frame.begin(), frame.end());
}
std::string led_frame(std::uint8_t value) {
  return frame_bytes(leds::led_write_frame(value));
}

// Short waits, so that the failures come quickly; a board that answers is never waited for.
constexpr SerialTimings kQuick{
    .reset_wait = 50ms, .request_wait = 50ms, .ack_wait = 30ms, .silence_limit = 300ms};

// What opening gives: "" when the board was found, else the set-up error.
std::string open_error(const std::string& path, const SerialTimings& timings = kQuick) {
  try {
    leds::open_serial_board(path, timings);
  } catch (const leds::SetupError& error) {
    return error.what();
  }
  return "";
}

TEST(SerialOpening, TheHelloDecidesAndEveryOtherAnswerIsASetUpError) {
  const std::string request = frame_bytes(leds::hello_request_frame());
  const struct {
    const char* name;
    std::string at_reset;  // what the board sends when the port opens
    bool asked;            // whether the host asks for the hello
    // What the board does then: send these bytes, or hang up when null.
    std::optional<std::string> on_request;
    std::string error;  // "" when the board is found
  } cases[] = {
      {"a hello at reset", kHello, false, std::nullopt, ""},
      {"a hello after a boot loader's bytes", std::string("\x14\x10\0\xff", 4) + "AT\r\n" + kHello,
       false, std::nullopt, ""},
      {"a board that did not reset answers the request", "", true, kHello, ""},
      {"silence", "", true, "", "no answer from LED firmware on"},
      {"garbage", "AT\r\nOK\r\n\xfe\xff\x06", true, "\r\n\x80\x81",
       "no answer from LED firmware on"},
      {"firmware of another version", "pelimora-leds 2\r\n", false, std::nullopt,
       "has LED firmware of another version (protocol 2, this program speaks protocol 1)"},
      {"a hello line without a version", "pelimora-leds\r\npelimora-leds x\r\n", false,
       std::nullopt, "another version (unknown"},
      {"a hang-up while waiting", "", true, std::nullopt, "hung up"},
  };
  for (const auto& c : cases) {
    Pty board;
    board.send(c.at_reset);
    // The board's side: waits for the request (a real read, with a generous bound), then answers.
    std::thread answer;
    if (c.asked) {
      answer = std::thread([&] {
        const std::string got = board.receive(request.size());
        EXPECT_EQ(got, request) << c.name;
        if (c.on_request) {
          board.send(*c.on_request);
        } else {
          board.hang_up();
        }
      });
    }
    // A board that hangs up must not be waited for until the time is over.
    SerialTimings timings = kQuick;
    if (c.asked && !c.on_request) timings.request_wait = 60s;
    const std::string error = open_error(board.path(), timings);
    if (answer.joinable()) answer.join();
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
      EXPECT_THAT(error, HasSubstr(board.path())) << c.name;
    }
    if (!c.asked) {
      EXPECT_EQ(board.pending(), "") << c.name << ": nothing is sent";
    }
  }
}

TEST(SerialOpening, DevicesThatAreNoBoardsAreRefusedAtOnce) {
  const std::string file = ::testing::TempDir() + "serial-not-a-port";
  std::ofstream(file) << "";
  EXPECT_EQ(open_error(file), file + " is not a serial port");
  EXPECT_THAT(open_error("/dev/ttyACM-none"),
              HasSubstr("cannot open /dev/ttyACM-none: No such file or directory"));
  std::filesystem::remove(file);

  Pty board;
  board.send(kHello);
  {
    leds::SerialPort first(board.path());
    EXPECT_EQ(open_error(board.path()), board.path() + " is in use by another program");
  }
  // Closed, the device is no longer exclusive (the board's side still holds the line).
  const int again = ::open(board.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  int exclusive = -1;
  EXPECT_EQ(::ioctl(again, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(again);
}

// Writes until the output reports its device failed, for at most ten seconds of real time.
std::string failure_of(leds::SerialOutput& output) {
  for (int attempt = 0; attempt < 10'000; ++attempt) {
    try {
      output.write(888, 6);
    } catch (const leds::DeviceError& error) {
      return error.what();
    }
    std::this_thread::sleep_for(1ms);
  }
  return "(no failure)";
}

// A board that answers as the test says, beside an output writing to it.
class SerialWrites : public ::testing::Test {
 protected:
  std::unique_ptr<leds::SerialOutput> open(const SerialTimings& timings = kQuick) {
    board_.send(kHello);
    return std::make_unique<leds::SerialOutput>(leds::open_serial_board(board_.path(), timings),
                                                timings);
  }
  // The frames that came, read until `count` frames have come.
  std::string frames(std::size_t count) { return board_.receive(3 * count); }
  void ack(int count = 1) { board_.send(std::string(static_cast<std::size_t>(count), '\x06')); }

  Pty board_;
};

TEST_F(SerialWrites, ALineSlowerThanTheWritesCarriesTheLatestByteWithTwoFramesInFlight) {
  // No frame is sent again in this test: only acknowledgements move the line on.
  SerialTimings patient = kQuick;
  patient.ack_wait = patient.silence_limit = 60s;
  auto output = open(patient);
  output->write(888, 1);
  EXPECT_EQ(frames(1), led_frame(1)) << "the first byte goes at once";
  for (int value = 2; value <= 200; ++value) output->write(888, static_cast<std::uint8_t>(value));
  const std::string second = frames(1);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(board_.receive(3, 100ms), "") << "no third frame before an acknowledgement";
  ack(2);
  if (second != led_frame(200)) {
    EXPECT_EQ(frames(1), led_frame(200)) << "the latest byte, the ones between skipped";
  }
  ack();
  EXPECT_EQ(board_.receive(3, 100ms), "") << "nothing more to send";
  output->write(888, 200);
  EXPECT_EQ(board_.receive(3, 100ms), "") << "the board shows it already";
  output->write(888, 7);
  EXPECT_EQ(frames(1), led_frame(7));
}

TEST_F(SerialWrites, ClosingSendsTheLastByteFirst) {
  auto output = open();
  output->write(888, 1);
  output->write(888, 2);
  output->write(888, 3);
  std::thread board([&] {
    // Acknowledges every frame, as the firmware does, until the line goes quiet.
    std::string got;
    for (std::string frame; !(frame = frames(1)).empty();) {
      got += frame;
      ack();
    }
    EXPECT_TRUE(got.ends_with(led_frame(3))) << "the LEDs keep the last byte written";
  });
  output.reset();
  board.join();
}

TEST_F(SerialWrites, AFrameLostOnTheLineIsSentAgainAndABoardThatResetsGetsTheLatestByte) {
  auto output = open();
  output->write(888, 9);
  EXPECT_EQ(frames(1), led_frame(9));
  EXPECT_EQ(frames(1), led_frame(9)) << "no acknowledgement within the ack wait";
  ack();
  EXPECT_EQ(board_.receive(3, 100ms), "");
  board_.send(kHello);  // its LEDs went off
  EXPECT_EQ(frames(1), led_frame(9));
}

TEST_F(SerialWrites, ABoardThatFailsIsReportedAtAWriteAndTheWritesGoOn) {
  const struct {
    const char* name;
    std::function<void(Pty&)> fault;
    const char* error;
  } faults[] = {
      {"unplugged", [](Pty& board) { board.hang_up(); }, "hung up (unplugged?)"},
      {"silent", [](Pty&) {}, "no longer answers"},
  };
  for (const auto& [name, fault, error] : faults) {
    Pty board;
    board.send(kHello);
    leds::SerialOutput output(leds::open_serial_board(board.path(), kQuick), kQuick);
    output.write(888, 5);
    ASSERT_EQ(board.receive(3), led_frame(5)) << name;
    fault(board);
    EXPECT_EQ(failure_of(output), board.path() + " " + error) << name;
  }
}

// Auto mode's search: a directory of device names standing for /dev.
class SerialSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("serial-search-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string device(const std::string& name, const Pty& pty) {
    const auto path = dir_ / name;
    std::filesystem::create_symlink(pty.path(), path);
    return path;
  }
  // Auto's parallel-port output where there is no parallel port.
  static std::unique_ptr<leds::LedOutput> no_parallel_port() {
    return std::make_unique<leds::PpdevOutput>(
        std::map<std::uint16_t, leds::PpdevPort>{},
        std::map<std::uint16_t, std::string>{{888, "no parallel port at 888"}}, true);
  }

  std::filesystem::path dir_;
};

TEST_F(SerialSearch, OnlyUsbSerialDevicesAreTried) {
  Pty a, b, c;
  const std::string acm = device("ttyACM0", a);
  const std::string usb = device("ttyUSB1", b);
  device("ttyS0", c);
  device("ttyACMx-not-sorted-first", c);
  EXPECT_THAT(leds::find_usb_serial_devices(dir_),
              ::testing::ElementsAre(acm, dir_ / "ttyACMx-not-sorted-first", usb));
}

TEST_F(SerialSearch, TheBoardThatSaysHelloTakesTheBytesAndTheSilentOneIsNeverWrittenTo) {
  Pty silent, board;
  const std::string silent_path = device("ttyACM0", silent);
  const std::string board_path = device("ttyUSB0", board);
  board.send(kHello);
  leds::SerialFallbackOutput output(no_parallel_port(), {silent_path, board_path}, kQuick);
  EXPECT_EQ(output.description(), "auto: listening for LED firmware on " + silent_path + ", " +
                                      board_path + " (the board alone: no parallel port at 888)");
  output.write(888, 42);
  EXPECT_EQ(output.take_new_description(), "auto: serial " + board_path);
  EXPECT_EQ(output.take_new_description(), std::nullopt);
  EXPECT_EQ(board.receive(3), led_frame(42));
  EXPECT_EQ(silent.pending(), "");
}

TEST_F(SerialSearch, WithoutAHelloAutoGoesOnWithTheBoardSayingWhy) {
  Pty silent;
  const std::string silent_path = device("ttyACM0", silent);
  silent.send("AT\r\n");
  leds::SerialFallbackOutput output(no_parallel_port(), {silent_path}, kQuick);
  try {
    output.write(888, 42);
    ADD_FAILURE() << "no board, yet the write went through";
  } catch (const leds::NoDeviceAtPort& why) {
    EXPECT_EQ(std::string(why.what()), "no parallel port at 888; no LED firmware said hello (" +
                                           silent_path + " is silent)");
  }
  EXPECT_EQ(silent.pending(), "");
}

TEST_F(SerialSearch, TheLedNoticeNamesTheBoardThatAutoTookAtTheFirstWrite) {
  Pty board;
  const std::string board_path = device("ttyACM0", board);
  board.send(kHello);
  linux_platform::HostSetup setup;
  setup.leds = std::make_unique<leds::SerialFallbackOutput>(no_parallel_port(),
                                                            std::vector{board_path}, kQuick);
  linux_platform::RecordingFrontEnd* front_end = nullptr;
  linux_platform::LinuxHost host(
      std::move(setup), [&](const linux_platform::HostServices& services) {
        auto made = std::make_unique<linux_platform::RecordingFrontEnd>(services);
        front_end = made.get();
        return made;
      });
  host.write_port(888, 5);
  EXPECT_EQ(board.receive(3), led_frame(5));
  EXPECT_EQ(front_end->notices, std::vector<std::string>{"LED output: auto: serial " + board_path});
}

}  // namespace
}  // namespace pelimora::serial_test
