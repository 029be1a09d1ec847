// pelimora-flash-leds: puts the LED module's firmware (built into this program, or a HEX file
// named) on an Arduino Uno or Nano through its boot loader, then waits for the firmware's hello.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/boards/intel_hex.hpp"
#include "platform/boards/led_firmware.hpp"
#include "platform/boards/stk500_flasher.hpp"
#include "platform/leds/board_flashing.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/translation/translate.hpp"

namespace {

namespace leds = pelimora::leds;
namespace boards = pelimora::boards;
using pelimora::translation::fill;

constexpr std::string_view kName = "pelimora-flash-leds";
constexpr int kMostSeconds = 300;

void usage(std::ostream& out) {
  out << pelimora::translation::fill(
      _("usage: %s [--baud 115200|57600] [--hex FILE] [--timeout SECONDS] DEVICE\n"
        "  --baud 115200|57600  the boot loader's speed: 115200 an Uno's, 57600 an older Nano's\n"
        "                       (default: the one, then the other)\n"
        "  --hex FILE           the firmware to write, in Intel HEX (default: the one built in)\n"
        "  --timeout SECONDS    give up after SECONDS in all (1 to %s, default 15)\n"
        "  -h, --help           show this help and exit\n"
        "  DEVICE               the board's serial device, for example /dev/ttyACM0\n"),
      {kName, std::to_string(kMostSeconds)});
}

// Thrown by parse and whole_number with the text to show; main prints it with the usage and exits
// with status 2.
struct BadCommandLine {
  std::string why;
};

// What parse hands to main. Fields of request that no option sets keep their defaults, and
// request.image stays unset until main has read the firmware.
struct Command {
  leds::FlashRequest request;
  std::optional<std::string> hex_file;
  bool help = false;
};

// from_chars takes no leading blank or plus sign and reports overflow as an error. The test of
// rest refuses trailing text: "15s" stops at the "s", short of the end. "-5" does parse, and then
// falls to the range test.
int whole_number(std::string_view text, int low, int high, const std::string& why) {
  int value = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || rest != text.data() + text.size() || value < low ||
      value > high) {
    throw BadCommandLine{why};
  }
  return value;
}

Command parse(int argc, char** argv) {
  Command command;
  std::optional<std::string> device;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // Help returns at once, so it works without a DEVICE, but a bad word standing before it is
    // still reported.
    if (word == "-h" || word == "--help") {
      command.help = true;
      return command;
    }
    if (!word.starts_with("-") || word == "-") {
      if (device) throw BadCommandLine{fill(_("one DEVICE only: %s"), {word})};
      device = word;
      continue;
    }
    // --name VALUE or --name=VALUE.
    std::string_view name = word;
    std::optional<std::string_view> value;
    // Splits at the first equals sign only: --hex=a=b.hex gives the name --hex and the value
    // a=b.hex.
    if (const auto equals = word.find('='); equals != std::string_view::npos) {
      name = word.substr(0, equals);
      value = word.substr(equals + 1);
    }
    // Checked before a value is fetched, so an unknown option is reported as such and does not
    // swallow the next word.
    if (name != "--baud" && name != "--hex" && name != "--timeout") {
      throw BadCommandLine{fill(_("unknown option %s"), {name})};
    }
    if (!value) {
      if (i + 1 == argc) throw BadCommandLine{fill(_("%s needs a value"), {name})};
      // The next word is taken whatever it looks like: after --hex, a word such as --baud becomes
      // the file name. Moving i on keeps the loop from reading it again as an option or DEVICE.
      value = argv[++i];
    }
    if (name == "--baud") {
      // The two boot loaders that Unos and Nanos have; any other rate cannot answer.
      const std::string why = fill(_("--baud %s: the rate is 115200 or 57600"), {*value});
      const int baud = whole_number(*value, 0, 115200, why);
      // The range alone would let 9600 through; both tests give the same message.
      if (baud != 115200 && baud != 57600) throw BadCommandLine{why};
      // Replaces the whole list, so flash_board tries this speed and no other.
      command.request.bauds = {baud};
    } else if (name == "--hex") {
      if (value->empty()) throw BadCommandLine{_("--hex needs a file name")};
      command.hex_file = std::string(*value);
    } else {
      const int seconds =
          whole_number(*value, 1, kMostSeconds,
                       fill(_("--timeout %s: a whole number of seconds from 1 to %s"),
                            {*value, std::to_string(kMostSeconds)}));
      // Widened before multiplying: 300 seconds are 300,000,000,000 ns, too many for a 32-bit int.
      command.request.time_limit_ns = std::int64_t{seconds} * 1'000'000'000;
    }
  }
  // Tested after the loop, because DEVICE may stand before, between or after the options.
  if (!device) throw BadCommandLine{_("the board's DEVICE is needed")};
  command.request.device = *device;
  return command;
}

// The firmware's Intel HEX text, from the file named or built in.
std::string firmware_text(const std::optional<std::string>& hex_file) {
  if (!hex_file) return std::string(boards::led_firmware_hex());
  std::ifstream file(*hex_file, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    throw leds::SetupError(
        fill(_("cannot read the firmware %s: %s"), {*hex_file, std::strerror(errno)}));
  }
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before parse, whose error texts already go through the translation.
  pelimora::translation::follow_user_language(PELIMORA_LOCALE_FROM_EXECUTABLE);
  Command command;
  try {
    command = parse(argc, argv);
  } catch (const BadCommandLine& bad) {
    std::cerr << kName << ": " << bad.why << '\n';
    usage(std::cerr);
    return 2;
  }
  if (command.help) {
    usage(std::cout);
    return 0;
  }
  const std::string source = command.hex_file.value_or(_("the built-in firmware"));
  try {
    const std::string text = firmware_text(command.hex_file);
    try {
      // The firmware is read and checked before flash_board opens the device, so a bad file leaves
      // the board untouched. The limit passed is 0x7800, or 30720 bytes, where the larger boot
      // loader begins.
      command.request.image = boards::read_intel_hex(text, boards::kApplicationFlashBytes);
    } catch (const boards::HexError& error) {
      // Turned into a SetupError so that the outer handler reports it like the other failures,
      // with the name of the firmware at fault.
      throw leds::SetupError(
          fill(_("%s is not a firmware in Intel HEX: %s"), {source, error.what()}));
    }
    const boards::LedModuleHello hello = leds::flash_board(command.request, std::cout);
    std::cout << fill(_("LED module ready: firmware %s, protocol %s"),
                      {hello.firmware, std::to_string(hello.protocol)})
              << std::endl;
    return 0;
  } catch (const leds::SetupError& error) {
    // Progress goes to standard output and errors to standard error; flushing first keeps them in
    // order when both reach one terminal.
    std::cout << std::flush;
    std::cerr << kName << ": " << error.what() << '\n';
    return 1;
  }
}
