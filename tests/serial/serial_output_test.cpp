// The host's side of the USB LED module against pseudo-terminals standing for boards: the hello
// that opening waits for and its failures, the flow of LED writes, a board unplugged and plugged
// back, and auto mode's search in a made-up sysfs tree.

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
#include "platform/boards/led_module_protocol.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/leds/ppdev_output.hpp"
#include "platform/leds/serial_discovery.hpp"
#include "platform/leds/serial_fallback_output.hpp"
#include "platform/leds/serial_port.hpp"
#include "platform/linux/linux_host.hpp"
#include "pty.hpp"

namespace pelimora::serial_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using leds::SerialTimings;
using ::testing::HasSubstr;

const std::string kHello = "pelimora-leds 2 firmware 2 active-high\r\n";

std::string bytes_of(const boards::LedModuleFrame& frame) {
  return std::string(frame.begin(), frame.end());
}
std::string led_frame(std::uint8_t value) {
  return bytes_of(boards::led_write_frame(value));
}
const std::string kProbe = bytes_of(boards::probe_frame());
// A module on a device the user named.
const leds::BoardChoice kNamedModule{
    .kind = leds::BoardKind::LedModule, .named_by_user = true, .wiring = std::nullopt};

// Short waits, so that the failures come quickly; a board that answers is never waited for.
constexpr SerialTimings kQuick{.hello_wait = 100ms,
                               .firmata_report_wait = 200ms,
                               .ack_wait = 30ms,
                               .probe_interval = 40ms,
                               .replug_interval = 20ms};

// What opening gives: "" when the board was found, else the set-up error.
std::string open_error(const std::string& path, const SerialTimings& timings = kQuick) {
  try {
    leds::open_serial_board(path, timings, std::nullopt);
  } catch (const leds::SetupError& error) {
    return error.what();
  }
  return "";
}

// Whether the bytes are probes and nothing else.
bool only_probes(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kProbe.size()) {
    if (bytes.compare(at, kProbe.size(), kProbe) != 0) return false;
  }
  return true;
}

TEST(SerialOpening, TheHelloDecidesAndEveryOtherAnswerIsASetUpError) {
  const struct {
    const char* name;
    std::string at_reset;  // what the board sends when the port opens
    // What it answers to the first probe: these bytes, or a hang-up when null.
    std::optional<std::string> on_probe;
    std::string error;  // "" when the board is found
  } cases[] = {
      {"a hello at reset", kHello, "", ""},
      {"a hello after a boot loader's bytes", std::string("\x14\x10\0\xff", 4) + "AT\r\n" + kHello,
       "", ""},
      {"a board that did not reset answers the probe", "", kHello, ""},
      {"silence", "", "", "no answer from LED firmware on"},
      {"garbage", "AT\r\nOK\r\n\xfe\xff\x06", "\r\n\x80\x81", "no answer from LED firmware on"},
      {"firmware of protocol 1", "pelimora-leds 1\r\n", "",
       "has LED firmware of another version (protocol 1, this program speaks protocol 2): flash "
       "it again with pelimora-flash-leds"},
      {"a hello line it cannot read", "pelimora-leds x\r\n", "", "another version (unknown"},
      {"a hang-up while waiting", "", std::nullopt, "hung up"},
  };
  for (const auto& c : cases) {
    Pty board;
    board.send(c.at_reset);
    std::thread answer([&] {
      if (!c.at_reset.empty()) return;
      EXPECT_EQ(board.receive(kProbe.size()), kProbe) << c.name;
      if (c.on_probe) {
        board.send(*c.on_probe);
      } else {
        board.hang_up();
      }
    });
    const std::string error = open_error(board.path());
    answer.join();
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
      EXPECT_THAT(error, HasSubstr(board.path())) << c.name;
    }
    if (c.on_probe) {
      EXPECT_TRUE(only_probes(board.pending())) << c.name;
    }
  }
}

TEST(SerialOpening, DevicesThatAreNoBoardsAreRefusedAtOnce) {
  const std::string file = ::testing::TempDir() + "serial-not-a-port";
  std::ofstream(file) << "";
  EXPECT_EQ(open_error(file), file + " is not a serial port");
  EXPECT_THAT(open_error("/dev/ttyACM-none"),
              HasSubstr("cannot open /dev/ttyACM-none: No such file or directory"));
  fs::remove(file);

  Pty board;
  board.send(kHello);
  {
    leds::SerialPort first(board.path(), 115200);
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

// Waits (real time, with a generous bound) until the output's description changes; returns it.
std::string next_description(leds::LedOutput& output, std::chrono::milliseconds most = 10s) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (std::chrono::steady_clock::now() < end) {
    if (auto changed = output.take_new_description()) return *changed;
    std::this_thread::sleep_for(1ms);
  }
  return "(unchanged)";
}

// A board that answers as the test says, beside an output writing to it.
class SerialWrites : public ::testing::Test {
 protected:
  std::unique_ptr<leds::SerialOutput> open(const SerialTimings& timings = kQuick) {
    board_.send(kHello);
    leds::SerialReplug replug{.candidates = [path = board_.path()] {
      return std::vector<leds::SerialCandidate>{{path, kNamedModule}};
    }};
    auto output = std::make_unique<leds::SerialOutput>(
        leds::open_serial_board(board_.path(), timings, std::nullopt), std::move(replug), timings);
    EXPECT_TRUE(only_probes(board_.pending()));
    return output;
  }
  // The frames that came, read until `count` frames have come.
  std::string frames(std::size_t count) { return board_.receive(4 * count); }
  void ack(int count = 1) { board_.send(std::string(static_cast<std::size_t>(count), '\x06')); }

  Pty board_;
};

TEST_F(SerialWrites, ALineSlowerThanTheWritesCarriesTheLatestByteWithTwoFramesInFlight) {
  // No frame goes unacknowledged long enough for a probe in this test.
  SerialTimings patient = kQuick;
  patient.ack_wait = 60s;
  auto output = open(patient);
  output->write(888, 1);
  EXPECT_EQ(frames(1), led_frame(1)) << "the first byte goes at once";
  for (int value = 2; value <= 200; ++value) output->write(888, static_cast<std::uint8_t>(value));
  const std::string second = frames(1);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(board_.receive(4, 100ms), "") << "no third frame before an acknowledgement";
  ack(2);
  if (second != led_frame(200)) {
    EXPECT_EQ(frames(1), led_frame(200)) << "the latest byte, the ones between skipped";
  }
  ack();
  EXPECT_EQ(board_.receive(4, 100ms), "") << "nothing more to send";
  output->write(888, 200);
  EXPECT_EQ(board_.receive(4, 100ms), "") << "the board shows it already";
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

TEST_F(SerialWrites, ALostFrameHasTheBoardProbedWhichIsToldUntilItsHelloBringsTheLatestByte) {
  auto output = open();
  output->write(888, 9);
  EXPECT_EQ(frames(1), led_frame(9));
  EXPECT_EQ(frames(1), kProbe) << "no acknowledgement within the ack wait";
  EXPECT_EQ(next_description(*output),
            "serial " + board_.path() + " does not answer; probing it once a second");
  output->write(888, 10);
  EXPECT_EQ(frames(1), kProbe) << "only probes while it is silent";
  board_.send(kHello);
  EXPECT_EQ(frames(1), led_frame(10));
  EXPECT_EQ(next_description(*output), "serial " + board_.path());
  ack();
  EXPECT_EQ(board_.receive(4, 100ms), "");
  board_.send(kHello);  // a reset: its LEDs went off
  EXPECT_EQ(frames(1), led_frame(10));
}

// A device name that stays while the board behind it comes and goes, as /dev/serial/by-id's.
class Replugged : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = fs::path(::testing::TempDir()) / ("pelimora-leds-test-" + std::to_string(::getpid()));
    plug();
  }
  void TearDown() override { fs::remove(link_); }
  void plug() {
    board_ = std::make_unique<Pty>();
    board_->send(kHello);  // what the board says after the reset that opening gives
    fs::create_symlink(board_->path(), link_);
  }
  void unplug() {
    fs::remove(link_);
    board_->hang_up();
  }
  fs::path link_;
  std::unique_ptr<Pty> board_;
};

TEST_F(Replugged, AnUnpluggedBoardIsToldWhileGoneAndTakenAgainWithTheCurrentLeds) {
  const SerialTimings timings{
      .hello_wait = 1s, .ack_wait = 1s, .probe_interval = 1s, .replug_interval = 50ms};
  leds::SerialReplug replug{.candidates = [this] {
    return std::vector<leds::SerialCandidate>{{link_, kNamedModule}};
  }};
  leds::SerialOutput output(leds::open_serial_board(link_, timings, std::nullopt),
                            std::move(replug), timings);
  EXPECT_TRUE(only_probes(board_->pending()));
  output.write(888, 5);
  ASSERT_EQ(board_->receive(4), led_frame(5));
  board_->send("\x06");

  unplug();
  EXPECT_EQ(
      next_description(output),
      link_.string() +
          " hung up (unplugged?); the LEDs are drawn on screen until the board is plugged back");
  for (int value = 6; value <= 40; ++value) output.write(888, static_cast<std::uint8_t>(value));

  plug();
  const auto plugged = std::chrono::steady_clock::now();
  EXPECT_EQ(next_description(output), "serial " + link_.string());
  EXPECT_LT(std::chrono::steady_clock::now() - plugged, 2s);
  // Its probe, answered by the hello of the reset that opening gave, then the current LEDs.
  EXPECT_EQ(board_->receive(kProbe.size() + 4, 2s), kProbe + led_frame(40));
}

// Auto mode's search in a made-up sysfs tree: each tty with the USB device above it.
class SerialSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("serial-search-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "sys/class/tty");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A tty of a USB device with these IDs, as the kernel lays it out (ttyACM: the interface is its
  // device; ttyUSB: a port under the interface is). dev/NAME names `target` (a pty) or nothing.
  std::string tty(const std::string& name, const std::string& vendor, const std::string& product,
                  const std::string& target = "") {
    const fs::path usb = root_ / "sys/devices/pci0000:00/usb1" / ("1-" + name);
    const fs::path interface = usb / ("1-" + name + ":1.0");
    const fs::path device = name.starts_with("ttyUSB") ? interface / name : interface;
    fs::create_directories(device / "tty" / name);
    std::ofstream(usb / "idVendor") << vendor << "\n";
    std::ofstream(usb / "idProduct") << product << "\n";
    fs::create_directory_symlink(fs::relative(device / "tty" / name, root_ / "sys/class/tty"),
                                 root_ / "sys/class/tty" / name);
    fs::create_directory_symlink(fs::relative(device, device / "tty" / name),
                                 device / "tty" / name / "device");
    const fs::path node = root_ / "dev" / name;
    if (target.empty()) {
      std::ofstream(node) << "";
    } else {
      fs::create_symlink(target, node);
    }
    return node;
  }
  std::string dev(const std::string& name) const { return root_ / "dev" / name; }

  // Auto's parallel-port output where there is no parallel port.
  static std::unique_ptr<leds::LedOutput> no_parallel_port() {
    return std::make_unique<leds::PpdevOutput>(
        std::map<std::uint16_t, leds::PpdevPort>{},
        std::map<std::uint16_t, std::string>{{888, "no parallel port at 888"}}, true);
  }
  static leds::SerialReplug nowhere() {
    return {.candidates = [] { return std::vector<leds::SerialCandidate>{}; }};
  }
  // Unos as auto mode takes them: either firmware.
  static std::vector<leds::SerialCandidate> unos(const std::vector<std::string>& paths) {
    std::vector<leds::SerialCandidate> candidates;
    for (const std::string& path : paths) {
      candidates.push_back(
          {path, {.kind = leds::BoardKind::Either, .named_by_user = false, .wiring = {}}});
    }
    return candidates;
  }

  fs::path root_;
};

TEST_F(SerialSearch, OnlyTheUnosOwnUsbInterfacesAreTakenTheUdevLinksFirst) {
  tty("ttyACM0", "2341", "0043");  // Uno R3
  tty("ttyACM1", "2341", "0001");  // Uno
  tty("ttyACM2", "2a03", "0043");  // Uno of arduino.org
  tty("ttyACM3", "2341", "0243");  // Uno R4's USB interface of the R3 line
  tty("ttyACM4", "1234", "5678");  // a modem
  tty("ttyUSB0", "1a86", "7523");  // CH340
  tty("ttyUSB1", "0403", "6001");  // FTDI
  tty("ttyUSB2", "10c4", "ea60");  // CP210x
  tty("ttyACM5", "2341", "0043");
  tty("ttyACM6", "0d28", "0204");  // micro:bit
  // ttyACM5's udev link: tried first, and not twice.
  fs::create_symlink("ttyACM5", root_ / "dev/pelimora-leds-85734323930351F0B1C1");
  std::ofstream(root_ / "dev/ttyS0") << "";
  EXPECT_THAT(leds::find_led_module_devices(root_),
              ::testing::ElementsAre(dev("pelimora-leds-85734323930351F0B1C1"), dev("ttyACM0"),
                                     dev("ttyACM1"), dev("ttyACM2"), dev("ttyACM3")));
  EXPECT_THAT(leds::find_microbit_devices(root_), ::testing::ElementsAre(dev("ttyACM6")));
  EXPECT_THAT(leds::devices_for_auto(true, root_), ::testing::IsEmpty())
      << "a parallel port answers: no serial device is opened";
  std::vector<std::string> paths;
  std::vector<leds::BoardKind> kinds;
  for (const auto& [path, board] : leds::devices_for_auto(false, root_)) {
    paths.push_back(path);
    kinds.push_back(board.kind);
  }
  std::vector<std::string> all = leds::find_led_module_devices(root_);
  all.push_back(dev("ttyACM6"));
  EXPECT_EQ(paths, all);
  EXPECT_EQ(kinds.back(), leds::BoardKind::Microbit);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), leds::BoardKind::Either), 5);
}

TEST_F(SerialSearch, TheBoardThatSaysHelloTakesTheBytesAndTheSilentOneIsNeverWrittenTo) {
  Pty silent, board;
  const std::string silent_path = tty("ttyACM0", "2341", "0043", silent.path());
  const std::string board_path = tty("ttyACM1", "2341", "0043", board.path());
  board.send(kHello);
  leds::SerialFallbackOutput output(no_parallel_port(), unos(leds::find_led_module_devices(root_)),
                                    nowhere(), kQuick);
  EXPECT_EQ(output.description(), "auto: listening for LED firmware on " + silent_path + ", " +
                                      board_path + " (the board alone: no parallel port at 888)");
  output.write(888, 42);
  EXPECT_EQ(output.take_new_description(), "auto: serial " + board_path);
  EXPECT_EQ(output.take_new_description(), std::nullopt);
  EXPECT_EQ(board.receive(4), led_frame(42));
  EXPECT_EQ(silent.pending(), "");
}

TEST_F(SerialSearch, WithoutAHelloAutoGoesOnWithTheBoardSayingWhy) {
  Pty silent;
  const std::string silent_path = tty("ttyACM0", "2341", "0043", silent.path());
  silent.send("AT\r\n");
  leds::SerialFallbackOutput output(no_parallel_port(), unos({silent_path}), nowhere(), kQuick);
  try {
    output.write(888, 42);
    ADD_FAILURE() << "no board, yet the write went through";
  } catch (const leds::NoDeviceAtPort& why) {
    EXPECT_EQ(std::string(why.what()),
              "no parallel port at 888; no LED firmware or Firmata said hello (" + silent_path +
                  " is silent)");
  }
  EXPECT_EQ(silent.pending(), "");
}

TEST_F(SerialSearch, TheLedNoticeNamesTheBoardThatAutoTookAtTheFirstWrite) {
  Pty board;
  const std::string board_path = tty("ttyACM0", "2341", "0043", board.path());
  board.send(kHello);
  linux_platform::HostSetup setup;
  setup.leds = std::make_unique<leds::SerialFallbackOutput>(no_parallel_port(), unos({board_path}),
                                                            nowhere(), kQuick);
  linux_platform::RecordingFrontEnd* front_end = nullptr;
  linux_platform::LinuxHost host(
      std::move(setup), [&](const linux_platform::HostServices& services) {
        auto made = std::make_unique<linux_platform::RecordingFrontEnd>(services);
        front_end = made.get();
        return made;
      });
  host.write_port(888, 5);
  EXPECT_EQ(board.receive(4), led_frame(5));
  EXPECT_EQ(front_end->notices, std::vector<std::string>{"LED output: auto: serial " + board_path});
}

}  // namespace
}  // namespace pelimora::serial_test
