// The STK500 flasher against the boards' real boot loaders in simavr (optiboot at 115200 baud,
// ATmegaBOOT at 57600), in simulated time: an erased board and one with an older
// firmware get the firmware's HEX byte for byte, and the firmware then says hello. The firmware
// is the one built into the flashing programs, which is the HEX file's.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "boot_loaders.hpp"
#include "hex_file.hpp"
#include "platform/boards/intel_hex.hpp"
#include "platform/boards/led_firmware.hpp"
#include "platform/boards/led_module_protocol.hpp"
#include "platform/boards/stk500_flasher.hpp"
#include "simulated_board.hpp"

namespace pelimora::serial_test {
namespace {

constexpr std::int64_t kMs = 1'000'000;

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The host's end of the simulated line.
struct BoardSink : ByteSink {
  explicit BoardSink(SimulatedBoard& simulated) : board(simulated) {}
  void send(std::span<const std::uint8_t> bytes) override {
    board.send(std::string(bytes.begin(), bytes.end()));
  }
  SimulatedBoard& board;
};

// Runs the flasher on the board's time until it finishes.
void run(boards::Stk500Flasher& flasher, SimulatedBoard& board) {
  const std::int64_t give_up = board.now_ns() + 20'000 * kMs;
  while (!flasher.finished() && board.now_ns() < give_up) {
    const std::optional<std::int64_t> deadline = flasher.next_deadline_ns();
    ASSERT_TRUE(deadline);
    board.run_until([&] { return board.has_output(); },
                    std::max<std::int64_t>(0, *deadline - board.now_ns()));
    const std::string came = board.take_output();
    if (!came.empty()) {
      flasher.received(std::span(reinterpret_cast<const std::uint8_t*>(came.data()), came.size()),
                       board.now_ns());
    }
    flasher.advance(board.now_ns());
  }
}

// An older firmware of another length: every byte of the new one differs, and a page more.
std::vector<std::uint8_t> older_firmware(const boards::FlashImage& image) {
  std::vector<std::uint8_t> bytes = image.bytes;
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
  bytes.resize(bytes.size() + boards::kAtmega328pPageBytes, 0xA5);
  return bytes;
}

struct Case {
  BootLoader boot_loader;
  bool older_firmware;
};

class FlashBehindBootLoader : public ::testing::TestWithParam<Case> {};

TEST_P(FlashBehindBootLoader, WritesTheHexByteForByteAndTheFirmwareSaysHello) {
  const Case& test = GetParam();
  if (!std::ifstream(test.boot_loader.hex)) GTEST_SKIP() << missing(test.boot_loader);
  const boards::FlashImage image =
      boards::read_intel_hex(boards::led_firmware_hex(), boards::kApplicationFlashBytes);
  const HexFile older(0, older_firmware(image));
  SimulatedBoard board(flash_of(test.boot_loader, test.older_firmware ? older.path() : ""));
  const std::vector<std::uint8_t> before = board.flash();
  // The host's DTR pulse, and its wait for the boot loader to set up its serial port (a byte
  // in the very first microseconds is lost, and optiboot would take the next for a command).
  board.reset();
  board.run_for(50 * kMs);

  BoardSink sink(board);
  boards::Stk500Flasher flasher(sink, image, board.now_ns());
  run(flasher, board);
  ASSERT_EQ(flasher.stage(), boards::FlashStage::Done) << static_cast<int>(flasher.failure());

  const std::vector<std::uint8_t> after = board.flash();
  const auto written = static_cast<std::ptrdiff_t>(image.bytes.size());
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), after.begin()));
  // The rest of the last page is erased; beyond it, the flash is as it was.
  const std::size_t page_end = (image.bytes.size() + 127) / 128 * 128;
  EXPECT_TRUE(std::all_of(after.begin() + written,
                          after.begin() + static_cast<std::ptrdiff_t>(page_end),
                          [](std::uint8_t byte) { return byte == 0xFF; }));
  EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(page_end), after.end(),
                         before.begin() + static_cast<std::ptrdiff_t>(page_end)));

  // The firmware's hello, at its speed, as pelimora-flash-leds listens for it.
  board.set_host_baud(kFirmwareBaud);
  boards::LedModuleReplyReader reader;
  std::optional<boards::LedModuleHello> hello;
  ASSERT_TRUE(board.run_until(
      [&] {
        const std::string came = board.take_output();
        hello =
            reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(came.data()), came.size()))
                .hello;
        return hello.has_value();
      },
      5000 * kMs));
  EXPECT_EQ(hello->protocol, boards::kLedModuleProtocol);
  ASSERT_FALSE(board.hand_overs().empty());
  EXPECT_EQ(board.hand_overs().back().address, 0u);
  EXPECT_FALSE(board.hand_overs().back().watchdog_on);
}

TEST(BuiltInFirmware, IsTheFirmwaresHexFile) {
  EXPECT_EQ(
      boards::read_intel_hex(boards::led_firmware_hex(), boards::kApplicationFlashBytes).bytes,
      boards::read_intel_hex(read_file(PELIMORA_LED_FIRMWARE_HEX), boards::kApplicationFlashBytes)
          .bytes);
}

INSTANTIATE_TEST_SUITE_P(Boards, FlashBehindBootLoader,
                         ::testing::Values(Case{kOptiboot, false}, Case{kOptiboot, true},
                                           Case{kAtmegaBoot, false}, Case{kAtmegaBoot, true}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.boot_loader.name) +
                                  (param_info.param.older_firmware ? "OlderFirmware" : "Erased");
                         });

}  // namespace
}  // namespace pelimora::serial_test
