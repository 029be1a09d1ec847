// The STK500 flasher against the boards' real boot loaders in simavr (Debian's optiboot at
// 115200 baud, ATmegaBOOT at 57600), in simulated time: an erased board and one with an older
// firmware get the firmware's HEX byte for byte, and the firmware then says hello. The firmware
// is the one built into the flashing programs, which is the HEX file's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    ASSERT_FALSE(board.crashed());
    const std::string came = board.take_output();
    if (!came.empty()) {
      flasher.received(std::span(reinterpret_cast<const std::uint8_t*>(came.data()), came.size()),
                       board.now_ns());
    }
    flasher.advance(board.now_ns());
  }
}

// An older firmware of another length: every byte of the new one differs, and a page more.
std::string older_firmware_hex(const boards::FlashImage& image, const std::filesystem::path& dir) {
  std::vector<std::uint8_t> bytes = image.bytes;
  bytes.resize(bytes.size() + boards::kAtmega328pPageBytes, 0x5A);
  std::ostringstream hex;
  for (std::size_t address = 0; address < bytes.size(); address += 16) {
    const std::size_t count = std::min<std::size_t>(16, bytes.size() - address);
    std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + (address & 0xFF));
    char text[32];
    std::snprintf(text, sizeof text, ":%02zX%04zX00", count, address);
    hex << text;
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<std::uint8_t>(~bytes[address + i]);
      sum = static_cast<std::uint8_t>(sum + byte);
      std::snprintf(text, sizeof text, "%02X", byte);
      hex << text;
    }
    std::snprintf(text, sizeof text, "%02X\n", static_cast<std::uint8_t>(-sum));
    hex << text;
  }
  hex << ":00000001FF\n";
  // Its own name: the cases run in parallel.
  const std::string path = (dir / ("older-" + std::to_string(::getpid()) + ".hex")).string();
  std::ofstream(path) << hex.str();
  return path;
}

struct BootLoader {
  const char* name;
  const char* hex;
  std::uint32_t baud;
};

const BootLoader kBootLoaders[] = {
    {"optiboot", PELIMORA_BOOT_LOADERS "/optiboot/optiboot_atmega328.hex", 115'200},
    {"ATmegaBOOT", PELIMORA_BOOT_LOADERS "/atmega/ATmegaBOOT_168_atmega328.hex", 57'600},
};

struct Case {
  BootLoader boot_loader;
  bool older_firmware;
};

class FlashBehindBootLoader : public ::testing::TestWithParam<Case> {};

TEST_P(FlashBehindBootLoader, WritesTheHexByteForByteAndTheFirmwareSaysHello) {
  const Case& test = GetParam();
  if (!std::ifstream(test.boot_loader.hex)) GTEST_SKIP() << test.boot_loader.hex;
  const boards::FlashImage image =
      boards::read_intel_hex(boards::led_firmware_hex(), boards::kApplicationFlashBytes);
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string older = test.older_firmware ? older_firmware_hex(image, dir) : "";
  SimulatedBoard board(BoardFlash{test.boot_loader.hex, older, test.boot_loader.baud});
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
  if (test.older_firmware) std::filesystem::remove(older);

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
}

TEST(BuiltInFirmware, IsTheFirmwaresHexFile) {
  EXPECT_EQ(
      boards::read_intel_hex(boards::led_firmware_hex(), boards::kApplicationFlashBytes).bytes,
      boards::read_intel_hex(read_file(PELIMORA_LED_FIRMWARE_HEX), boards::kApplicationFlashBytes)
          .bytes);
}

INSTANTIATE_TEST_SUITE_P(Boards, FlashBehindBootLoader,
                         ::testing::Values(Case{kBootLoaders[0], false},
                                           Case{kBootLoaders[0], true},
                                           Case{kBootLoaders[1], false},
                                           Case{kBootLoaders[1], true}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.boot_loader.name) +
                                  (param_info.param.older_firmware ? "OlderFirmware" : "Erased");
                         });

}  // namespace
}  // namespace pelimora::serial_test
