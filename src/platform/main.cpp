// The pelimora program: reads its options, opens the LED outputs, the printer and the
// terminal, then runs the program on them.

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/run_program.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/linux/linux_host.hpp"
#include "platform/printer/printer.hpp"
#include "platform/terminal/terminal_front_end.hpp"

namespace {

constexpr int kUsageError = 2;
constexpr int kSetupError = 1;

constexpr const char* kUsage =
    "Usage: pelimora [OPTION]...\n"
    "Teaching program for the PELIMORA module: eight LEDs on the PC's parallel "
    "port.\n"
    "\n"
    "Options:\n"
    "  --leds=MODE       where the LED bytes go besides the on-screen board:\n"
    "                      auto (default)   the parallel port at the address "
    "typed at start\n"
    "                                       if it is usable, else the board\n"
    "                      board            the on-screen board alone\n"
    "                      ppdev[:DEVICE]   a parallel port through ppdev "
    "(/dev/parport0)\n"
    "                      ioport           the port address typed at start, "
    "written directly\n"
    "                      gpio:CHIP:L0,...,L7[:active-low]\n"
    "                                       eight GPIO lines, LED 0 first\n"
    "  --led-log=FILE    write every LED byte to FILE, one line each:\n"
    "                    \"<seconds since start, 6 decimals> <byte 0 to "
    "255>\"\n"
    "  --printer=DEST    the printer of the printer echo (a CUPS destination "
    "or an ipp:// URI);\n"
    "                    default: the system's default printer\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Keys that terminals often cannot send:\n"
    "  Alt+P   pause (Ctrl+Num Lock); the next ordinary key goes on\n"
    "  Alt+E   printer echo on or off (Ctrl+Print Screen)\n"
    "  Alt+B   break (Ctrl+Break); Ctrl+C also breaks an input line\n"
    "\n"
    "With standard input not a terminal, its characters are the keys (a line "
    "feed is Enter);\n"
    "with standard output not a terminal, the output is plain UTF-8 text.\n";

struct Options {
  std::string leds = "auto";
  std::optional<std::string> led_log;
  std::optional<std::string> printer;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "pelimora: %s\nTry 'pelimora --help' for more information.\n",
               message.c_str());
  return kUsageError;
}

// Parses the options; returns an exit status when the program must end at once.
std::optional<int> parse_options(int argc, char** argv, Options& options) {
  enum : int { kHelp = 1, kVersion, kLeds, kLedLog, kPrinter };
  const option long_options[] = {{"help", no_argument, nullptr, kHelp},
                                 {"version", no_argument, nullptr, kVersion},
                                 {"leds", required_argument, nullptr, kLeds},
                                 {"led-log", required_argument, nullptr, kLedLog},
                                 {"printer", required_argument, nullptr, kPrinter},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    // The leading colon tells a missing argument apart from an unknown option.
    const int choice = getopt_long(argc, argv, ":", long_options, nullptr);
    switch (choice) {
      case -1:
        if (optind < argc) return usage_error("unexpected argument: " + std::string(argv[optind]));
        return std::nullopt;
      case kHelp:
        std::fputs(kUsage, stdout);
        return EXIT_SUCCESS;
      case kVersion:
        std::printf("pelimora %s\n", PELIMORA_VERSION);
        return EXIT_SUCCESS;
      case kLeds:
        options.leds = optarg;
        break;
      case kLedLog:
        options.led_log = optarg;
        break;
      case kPrinter:
        options.printer = optarg;
        break;
      case ':':
        return usage_error("option " + std::string(argv[optind - 1]) + " needs an argument");
      default:
        return usage_error("unrecognized option: " + std::string(argv[optind - 1]));
    }
  }
}

// Ends the process as the signal that ended the run would have.
[[noreturn]] void die_by(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  std::_Exit(128 + signal_number);
}

// Opens everything the run needs: the LED log, the LED outputs, the printer, then the terminal.
// Everything that can fail without the terminal is opened before it is taken over, so that its
// message stays on the user's screen; a terminal that cannot be set up is given back before the
// message too.
std::unique_ptr<pelimora::linux_platform::LinuxHost> open_platform(const Options& options) {
  pelimora::linux_platform::HostSetup setup;
  if (options.led_log) setup.led_log = std::make_unique<pelimora::LedLog>(*options.led_log);
  setup.leds = pelimora::leds::open_led_output(options.leds);
  setup.printer = pelimora::printer::open_printer(options.printer);
  pelimora::terminal::TerminalSetup terminal;
  terminal.color_depth =
      pelimora::terminal::color_depth_of(std::getenv("TERM"), std::getenv("COLORTERM"));
  return std::make_unique<pelimora::linux_platform::LinuxHost>(
      std::move(setup), [&](const pelimora::linux_platform::HostServices& host) {
        return std::make_unique<pelimora::terminal::TerminalFrontEnd>(host, terminal);
      });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parse_options(argc, argv, options)) return *status;

  std::unique_ptr<pelimora::linux_platform::LinuxHost> platform;
  try {
    platform = open_platform(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelimora: %s\n", error.what());
    return kSetupError;
  }

  int terminated_by = 0;
  try {
    pelimora::run_program(*platform);
  } catch (const pelimora::linux_platform::TerminationRequested& request) {
    terminated_by = request.signal_number;
  }
  platform.reset();
  if (terminated_by != 0) die_by(terminated_by);
  return EXIT_SUCCESS;
}
