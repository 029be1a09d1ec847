// The pelimora program: reads its options, opens the LED outputs, the printer and the
// terminal, then runs the program on them.

#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    "                                       if it is usable, else a USB LED module\n"
    "                                       (ttyACM*, ttyUSB*: opening resets such\n"
    "                                       boards) that answers, else the board\n"
    "                      board            the on-screen board alone\n"
    "                      ppdev[:DEVICE]   a parallel port through ppdev "
    "(/dev/parport0)\n"
    "                      ioport           the port address typed at start, "
    "written directly\n"
    "                      gpio:CHIP:L0,...,L7[:active-low]\n"
    "                                       eight GPIO lines, LED 0 first\n"
    "                      serial:DEVICE    a USB LED module with pelimora's firmware\n"
    "                                       (/dev/ttyACM0; group dialout; pelimora-flash-leds)\n"
    "  --led-log=FILE    write every LED byte to FILE (emptied at start), one line each:\n"
    "                    \"<seconds since start, 6 decimals> <byte 0 to "
    "255>\"\n"
    "  --printer=DEST    the printer of the printer echo (a CUPS destination "
    "or an ipp:// URI);\n"
    "                    default: the system's default printer\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Keys that terminals often cannot send:\n"
    "  Alt+P   pause (Ctrl+Num Lock); the next ordinary key goes on\n"
    "  Alt+E   printer echo on or off (Ctrl+Print Screen)\n"
    "  Alt+B   break (Ctrl+Break); Ctrl+C also breaks an input line\n"
    "\n"
    "With standard input not a terminal, its characters are the keys (a line "
    "feed is Enter);\n"
    "with standard output not a terminal, the output is plain UTF-8 text.\n"
    "\n"
    "Terminal sizes: 80x25 shows the whole screen; at 80x24 row 25 (the Ctrl+T key legend)\n"
    "goes into the terminal's title; the LED board needs 80x27 or 96 columns, 80x26 shows\n"
    "the LEDs with their bit numbers in row 26, and with less the LEDs go into the title.\n"
    "\n"
    "Environment:\n"
    "  TERM       the terminal's type; unset or \"dumb\", the screen cannot be drawn on the\n"
    "             terminal (exit status 1)\n"
    "  COLORTERM  \"truecolor\" or \"24bit\": the LEDs' light in RGB colours\n"
    "  ESCDELAY   milliseconds that a lone Escape byte waits for the rest of a key's\n"
    "             sequence before it is the Escape key (0 to 10000; default 100)\n";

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
  enum : int { kHelp = 'h', kVersion = 'V', kLeds = 1, kLedLog, kPrinter };
  const option long_options[] = {{"help", no_argument, nullptr, kHelp},
                                 {"version", no_argument, nullptr, kVersion},
                                 {"leds", required_argument, nullptr, kLeds},
                                 {"led-log", required_argument, nullptr, kLedLog},
                                 {"printer", required_argument, nullptr, kPrinter},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    // The leading colon tells a missing argument apart from an unknown option.
    const int choice = getopt_long(argc, argv, ":hV", long_options, nullptr);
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
        // An unknown letter inside a group (-xV) leaves optind on that group's word, so the
        // letter itself is named; a long option's word is always behind optind.
        if (optopt != 0 && optopt != kHelp && optopt != kVersion) {
          return usage_error("unrecognized option: -" + std::string(1, static_cast<char>(optopt)));
        }
        return usage_error("unrecognized option: " + std::string(argv[optind - 1]));
    }
  }
}

// A standard descriptor that is closed at start would be taken by the first file the program
// opens (the LED log, a device, a pipe of its own), which would then be read as the keys or
// written as the screen: each one closed is opened on /dev/null first, so the program runs as
// with input at its end or output thrown away.
void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number: this one.
    if (::open("/dev/null", O_RDWR) != fd) std::_Exit(kSetupError);
  }
}

// A terminal whose type is unknown or "dumb" cannot show the screen: colours, cursor
// movement and the alternate screen would come out as garbage.
std::optional<std::string> terminal_unfit_for_screen(const char* term) {
  if (::isatty(STDOUT_FILENO) != 1) return std::nullopt;
  const std::string_view name = term != nullptr ? term : "";
  if (name.empty()) return "TERM is not set";
  if (name == "dumb") return "TERM=dumb";
  return std::nullopt;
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
  terminal.escape_delay_ms = pelimora::terminal::escape_delay_ms(std::getenv("ESCDELAY"));
  return std::make_unique<pelimora::linux_platform::LinuxHost>(
      std::move(setup), [&](const pelimora::linux_platform::HostServices& host) {
        return std::make_unique<pelimora::terminal::TerminalFrontEnd>(host, terminal);
      });
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  Options options;
  if (const auto status = parse_options(argc, argv, options)) return *status;
  if (const auto why = terminal_unfit_for_screen(std::getenv("TERM"))) {
    std::fprintf(stderr,
                 "pelimora: %s: this terminal cannot show the program's screen (set TERM to "
                 "the terminal's type, or redirect the output)\n",
                 why->c_str());
    return kSetupError;
  }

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
