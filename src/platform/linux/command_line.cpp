#include "platform/linux/command_line.hpp"

#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/run_program.hpp"
#include "platform/leds/led_mode.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::linux_platform {
namespace {

constexpr const char* kUsage =
    "Usage: pelimora [OPTION]...\n"
    "Teaching program for the PELIMORA module: eight LEDs on the PC's parallel "
    "port.\n"
    "\n"
    "Options:\n"
    "  --window          run in a window of its own rather than in the terminal, with\n"
    "                    every key (Shift alone, Pause, Ctrl+Break, Ctrl+Print Screen);\n"
    "                    Alt+Enter toggles full screen, F12 changes the view\n"
    "  --view=VIEW       the window's view at start (F12 goes round them): console\n"
    "                    (the console, the small LED board beside it), both (a large\n"
    "                    LED board under the console) or board (the large board\n"
    "                    alone, for a class, the console's current line above it);\n"
    "                    default: both on a screen wider than 16:10 or taller than\n"
    "                    4:3, else console\n"
    "  --aspect=RATIO    the window's console in the console view: 1:1 (default)\n"
    "                    square pixels, or 4:3 as the VGA showed it on a CRT\n"
    "  --leds=MODE       where the LED bytes go besides the on-screen board:\n"
    "                      auto (default)   the parallel port at the address "
    "typed at start\n"
    "                                       if it is usable, else an Arduino Uno\n"
    "                                       with pelimora's firmware (only Unos'\n"
    "                                       own USB IDs are opened), else the board\n"
    "                      board            the on-screen board alone\n"
    "                      ppdev[:DEVICE]   a parallel port through ppdev "
    "(/dev/parport0)\n"
    "                      ioport           the port address typed at start, "
    "written directly\n"
    "                      gpio:CHIP:L0,...,L7[:active-low]\n"
    "                                       eight GPIO lines, LED 0 first\n"
    "                      serial:DEVICE[,active-low|,active-high]\n"
    "                                       a USB LED module with pelimora's firmware;\n"
    "                                       a Nano or a copy (CH340, FTDI, CP210x) is\n"
    "                                       named so: ls -l /dev/serial/by-id/ shows it;\n"
    "                                       the wiring given is kept by the board\n"
    "  --led-log=FILE    write every LED byte to FILE (emptied at start), one line each:\n"
    "                    \"<seconds since start, 6 decimals> <byte 0 to "
    "255>\"\n"
    "  --printer=DEST    the printer of the printer echo (a CUPS destination "
    "or an ipp:// URI);\n"
    "                    default: the system's default printer\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Keys that terminals often cannot send (and desktops may keep for themselves):\n"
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
    "             sequence before it is the Escape key (0 to 10000; default 100)\n"
    "  PELIMORA_FONT  the window's console font, a PSF font with a glyph for every code\n"
    "             page 437 code (default /usr/share/consolefonts/default8x16.psf.gz)\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "pelimora: %s\nTry 'pelimora --help' for more information.\n",
               message.c_str());
  return kUsageError;
}

// What is wrong with a long option that getopt_long refused (it says only that it refused).
std::string long_option_fault(std::string_view word, const option* long_options) {
  std::string_view name = word.substr(2);
  const bool has_value = name.find('=') != std::string_view::npos;
  name = name.substr(0, name.find('='));
  std::vector<std::string> matches;
  for (const option* known = long_options; known->name != nullptr; ++known) {
    const std::string_view known_name = known->name;
    if (known_name == name) {
      matches = {known->name};
      break;
    }
    if (known_name.starts_with(name)) matches.emplace_back(known->name);
  }
  if (matches.empty()) return "unrecognized option: " + std::string(word);
  if (matches.size() == 1 && has_value) return "option --" + matches[0] + " takes no argument";
  std::string fault = "option --" + std::string(name) + " is ambiguous (";
  for (const std::string& match : matches) {
    fault += (&match == &matches.front() ? "--" : ", --") + match;
  }
  return fault + ")";
}

void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number: this one.
    if (::open("/dev/null", O_RDWR) != fd) std::_Exit(kSetupError);
  }
}

}  // namespace

std::optional<int> start_command_line(int argc, char** argv, Options& options) {
  open_closed_standard_descriptors();
  enum : int { kHelp = 'h', kVersion = 'V', kWindow = 1, kLeds, kLedLog, kPrinter, kView, kAspect };
  const option long_options[] = {{"help", no_argument, nullptr, kHelp},
                                 {"version", no_argument, nullptr, kVersion},
                                 {"window", no_argument, nullptr, kWindow},
                                 {"leds", required_argument, nullptr, kLeds},
                                 {"led-log", required_argument, nullptr, kLedLog},
                                 {"printer", required_argument, nullptr, kPrinter},
                                 {"view", required_argument, nullptr, kView},
                                 {"aspect", required_argument, nullptr, kAspect},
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
      case kWindow:
        options.window = true;
        break;
      case kLeds:
        // A value that names no mode is a bad command line; a device that cannot be opened is
        // found later, when it is opened.
        try {
          leds::parse_led_mode(optarg);
        } catch (const leds::SetupError& error) {
          return usage_error(error.what());
        }
        options.leds = optarg;
        break;
      case kLedLog:
        if (*optarg == '\0') return usage_error("option --led-log needs a file name");
        options.led_log = optarg;
        break;
      case kPrinter:
        options.printer = optarg;
        break;
      case kView:
        options.view = pixels::view_named(optarg);
        if (!options.view) {
          return usage_error("invalid view '" + std::string(optarg) +
                             "' for --view (console, both or board)");
        }
        break;
      case kAspect: {
        const auto aspect = pixels::console_aspect_named(optarg);
        if (!aspect) {
          return usage_error("invalid ratio '" + std::string(optarg) +
                             "' for --aspect (1:1 or 4:3)");
        }
        options.aspect = *aspect;
        break;
      }
      case ':':
        return usage_error("option " + std::string(argv[optind - 1]) + " needs an argument");
      default:
        // An unknown letter inside a group (-xV) leaves optind on that group's word, so the
        // letter itself is named; a long option's word is always behind optind, and its optopt
        // is 0 or the value of the option that was given an argument.
        if (optopt > kAspect && optopt != kHelp && optopt != kVersion) {
          return usage_error("unrecognized option: -" + std::string(1, static_cast<char>(optopt)));
        }
        return usage_error(long_option_fault(argv[optind - 1], long_options));
    }
  }
}

HostSetup open_host_setup(const Options& options) {
  HostSetup setup;
  if (options.led_log) setup.led_log = std::make_unique<LedLog>(*options.led_log);
  setup.leds = leds::open_led_output(options.leds);
  setup.printer = printer::open_printer(options.printer);
  return setup;
}

RunEnd run_to_the_end(LinuxHost& platform) {
  try {
    run_program(platform);
  } catch (const TerminationRequested& request) {
    return RunEnd{request.signal_number, 0};
  }
  return RunEnd{0, platform.finish_output()};
}

int exit_status_of(const RunEnd& end) {
  if (end.terminated_by != 0) {
    ::signal(end.terminated_by, SIG_DFL);
    ::raise(end.terminated_by);
    std::_Exit(128 + end.terminated_by);
  }
  if (end.output_error != 0) {
    std::fprintf(stderr, "pelimora: standard output: %s\n", std::strerror(end.output_error));
    return kSetupError;
  }
  return EXIT_SUCCESS;
}

}  // namespace pelimora::linux_platform
