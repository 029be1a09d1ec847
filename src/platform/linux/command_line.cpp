/*
 * Turns the command line into Options, opens what they name, runs the program live or from a
 * recording, and makes an exit status of the way it ended. The calls belong in this order:
 * start_command_line, read_replay, open_host_setup, run_to_the_end, exit_status_of. The first two
 * return an empty optional to go on and a status to end at once, having printed the reason for an
 * error themselves; open_host_setup throws instead. RunEnd then carries the signal, the output's
 * errno and the replay flag from the run to the exit, where a signal outranks a failed output.
 */
#include "platform/linux/command_line.hpp"

#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/run_program.hpp"
#include "platform/leds/led_mode.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/printer/printer.hpp"
#include "platform/sessions/live_session.hpp"
#include "platform/sessions/session_replay.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::linux_platform {
namespace {

// --help, a message per part so that each is translated on its own.
constexpr const char* kUsage[] = {
    N_("Usage: pelimora [OPTION]...\n"
       "Teaching program for the PELIMORA module: eight LEDs on the PC's parallel "
       "port.\n"
       "\n"),
    N_("Options:\n"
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
       "  --board-value     the window's large LED board shows the byte's decimal value\n"
       "                    under the weights (in the board view; in both only where the\n"
       "                    window's font leaves room); default: not shown\n"
       "  --leds=MODE       where the LED bytes go besides the on-screen board:\n"
       "                      auto (default)   the parallel port at the address "
       "typed at start\n"
       "                                       if it is usable, else an Arduino Uno\n"
       "                                       with pelimora's firmware or with\n"
       "                                       StandardFirmata, or a micro:bit with\n"
       "                                       MicroPython (only their own USB IDs are\n"
       "                                       opened), else the board\n"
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
       "                      firmata:DEVICE   an Arduino Uno or Nano with StandardFirmata,\n"
       "                                       LED k on pin D(2+k); nothing is flashed\n"
       "                      microbit:DEVICE[,pins]\n"
       "                                       a BBC micro:bit with MicroPython: the byte\n"
       "                                       on its display, bits 7 to 4 on the second\n"
       "                                       row, 3 to 0 on the fourth, bit 7 on the\n"
       "                                       left; with pins, also on P0 P1 P2 P8 P12\n"
       "                                       P13 P14 P16 (LED 0 to 7); nothing is\n"
       "                                       written to its files\n"
       "  --led-log=FILE    write every LED byte to FILE (emptied at start), one line each:\n"
       "                    \"<seconds since start, 6 decimals> <byte 0 to "
       "255>\"\n"
       "  --led-log-limit=SIZE  stop the LED log at SIZE bytes, a number with an optional\n"
       "                    k, M or G (thousands, millions, billions); 0 for none; default 100M\n"
       "  --printer=DEST    the printer of the printer echo (a CUPS destination "
       "or an ipp:// URI);\n"
       "                    default: the system's default printer\n"
       "  --led-vcd=FILE    write the LED byte as a Value Change Dump for a logic analyser's\n"
       "                    viewer (PulseView, GTKWave): signals LED0 to LED7 and the byte LEDS,\n"
       "                    in microseconds since the start (FILE is emptied at start)\n"
       "  --record=FILE     record the session in FILE as it happens: each key, timed\n"
       "                    wait's end and time of day read, at its real time, and what\n"
       "                    the run started with\n"
       "  --force           with --record, overwrite FILE if it exists (else it is refused)\n"
       "  --replay=FILE     replay a recorded session exactly: screens, LEDs, LED log; no key\n"
       "                    reaches the program (Space pauses and goes on, Right arrow goes to\n"
       "                    the next recorded key, + and - change the speed, Escape ends)\n"
       "  --replay-speed=X  the replay's pace: 0.25 to 64 times real time (default 1), or\n"
       "                    max, as fast as the program goes\n"
       "  -h, --help        show this help and exit\n"
       "  -V, --version     show the version and exit\n"
       "\n"),
    N_("Keys that terminals often cannot send (and desktops may keep for themselves):\n"
       "  Alt+P   pause (Ctrl+Num Lock); the next ordinary key goes on\n"
       "  Alt+E   printer echo on or off (Ctrl+Print Screen)\n"
       "  Alt+B   break (Ctrl+Break); Ctrl+C also breaks an input line\n"
       "\n"),
    N_("With standard input not a terminal, its characters are the keys (a line "
       "feed is Enter);\n"
       "with standard output not a terminal, the output is plain UTF-8 text.\n"
       "\n"),
    N_("Terminal sizes: 80x25 shows the whole screen; at 80x24 row 25 (the Ctrl+T key legend)\n"
       "goes into the terminal's title; the LED board needs 80x27 or 96 columns, 80x26 shows\n"
       "the LEDs with their bit numbers in row 26, and with less the LEDs go into the title.\n"
       "\n"),
    N_("Environment:\n"
       "  TERM       the terminal's type; unset or \"dumb\", the screen cannot be drawn on the\n"
       "             terminal (exit status 1)\n"
       "  COLORTERM  \"truecolor\" or \"24bit\": the LEDs' light in RGB colours\n"
       "  ESCDELAY   milliseconds that a lone Escape byte waits for the rest of a key's\n"
       "             sequence before it is the Escape key (0 to 10000; default 100)\n"
       "  PELIMORA_FONT  the window's console font, a PSF font with a glyph for every code\n"
       "             page 437 code (default /usr/share/consolefonts/default8x16.psf.gz)\n"
       "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG  the messages' language: French with a French\n"
       "             locale, else English (the console's texts are French in every one)\n")};

// Not passed through _, so it stays French in every locale like the console's own texts. It serves
// twice: as the notice over a held window and as the line on standard output at exit.
constexpr const char* kReplayEnd = "Fin de la séance enregistrée";

// Takes a message that is already translated and filled in. It returns the status, so that an
// option's case can report and leave in one return statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "pelimora: %s\n%s\n", message.c_str(),
               _("Try 'pelimora --help' for more information."));
  return kUsageError;
}

// What is wrong with a long option that getopt_long refused (it says only that it refused).
std::string long_option_fault(std::string_view word, const option* long_options) {
  // Drops the two dashes; substr throws if the word is shorter than that. For "--vers=1" the name
  // becomes "vers", and has_value keeps the fact that an argument was attached.
  std::string_view name = word.substr(2);
  const bool has_value = name.find('=') != std::string_view::npos;
  name = name.substr(0, name.find('='));
  // Collects the options that the typed name may stand for, since getopt_long accepts
  // abbreviations. How many there are tells the kind of refusal: none is unknown, one with "=" is
  // an unwanted argument, the rest is ambiguous.
  std::vector<std::string> matches;
  for (const option* known = long_options; known->name != nullptr; ++known) {
    const std::string_view known_name = known->name;
    if (known_name == name) {
      // An exact name wins over longer names that merely begin with it, so it replaces the
      // prefixes gathered so far and ends the search.
      matches = {known->name};
      break;
    }
    if (known_name.starts_with(name)) matches.emplace_back(known->name);
  }
  if (matches.empty()) return translation::fill(_("unrecognized option: %s"), {word});
  // An abbreviation is reported under the full name: "--vers=1" matches version alone and gives
  // "option --version takes no argument".
  if (matches.size() == 1 && has_value) {
    return translation::fill(_("option --%s takes no argument"), {matches[0]});
  }
  std::string candidates;
  for (const std::string& match : matches) {
    // match refers to the element inside the vector, so comparing addresses finds the first one,
    // which takes no comma. "--v" gives "--version, --view", in the order of the table.
    candidates += (&match == &matches.front() ? "--" : ", --") + match;
  }
  return translation::fill(_("option --%s is ambiguous (%s)"), {name, candidates});
}

// --replay-speed's value: a number of times real time within the range, or max.
std::optional<std::optional<double>> replay_speed(const char* text) {
  // Two optionals, two meanings: an empty outer one is a refused text, an empty inner one is max,
  // a replay without pacing. So max returns a filled outer optional around an empty inner one.
  if (std::string_view(text) == "max") return std::optional<double>{};
  char* end = nullptr;
  const double speed = std::strtod(text, &end);
  // The comparisons are negated so that NaN, which strtod reads from "nan", is refused as well: it
  // fails every comparison, and "speed < lowest" would let it through. end == text catches an
  // empty or non-numeric text, *end a tail as in "2x".
  if (end == text || *end != '\0' || !(speed >= sessions::kSlowestReplay) ||
      !(speed <= sessions::kFastestPacedReplay)) {
    return std::nullopt;
  }
  return std::optional<double>{speed};
}

// The options that go only with another one.
std::optional<std::string> option_conflict(const Options& options, bool speed_given) {
  // Returns the first conflict found, so a command line with several is told of one at a time.
  if (options.record && options.replay) return _("--record and --replay cannot go together");
  if (options.force && !options.record) return _("--force goes with --record");
  // The flag is needed because replay_speed cannot show whether the option was typed: it starts at
  // 1.0, which may also be typed, and its empty state means max.
  if (speed_given && !options.replay) return _("--replay-speed goes with --replay");
  return std::nullopt;
}

// The local date and time now, as the recording's header gives them.
std::string local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::array<char, 32> text{};
  // localtime_r gives null when the time cannot be expressed as a calendar date; the header then
  // gets a word in place of the date and the run goes on.
  if (::localtime_r(&now, &local) == nullptr) return "unknown";
  // Nineteen characters for a four-digit year, plus the closing zero, fit in the 32 of the buffer.
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local);
  return text.data();
}

// The recording's text, whole; a file larger than any session is refused.
std::string read_recording_file(const std::string& path) {
  // 64 << 20 is 67,108,864 bytes, the 64 MiB named in the messages below; change them together.
  constexpr off_t kLargestRecording = 64 << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  struct stat status {};
  std::string text;
  // From here on a failure is stored and not thrown, so that every branch reaches the one close
  // below before the throw. The failed open above may throw directly, as it leaves nothing to
  // close.
  std::string failure;
  if (::fstat(fd, &status) != 0) {
    // Turned into text at once, because a later call such as close may change errno.
    failure = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    failure = _("not a regular file");
  } else if (status.st_size > kLargestRecording) {
    failure = _("too large for a recording (over 64 MiB)");
  } else {
    std::array<char, 65536> buffer{};
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      // A signal that interrupts the read is no failure: the same read is tried again. Otherwise 0
      // is the end of the file and a negative count an error, and both leave the loop.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = std::strerror(errno);
      if (n <= 0) break;
      text.append(buffer.data(), static_cast<std::size_t>(n));
      // Checked again while reading, since the file may have grown after fstat gave its size. At
      // most one buffer, 65,536 bytes, is held beyond the limit before the file is refused.
      if (text.size() > static_cast<std::size_t>(kLargestRecording)) {
        failure = _("too large for a recording (over 64 MiB)");
        break;
      }
    }
  }
  ::close(fd);
  if (!failure.empty()) throw std::runtime_error(failure);
  return text;
}

// Goes upwards from 0, which is what makes the lowest free number the wanted one: with 1 and 2
// closed, 0 is in use, so the first open gives 1 and the next gives 2. It has to run before
// anything else opens a descriptor.
void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // F_GETFD changes nothing and fails with EBADF on a closed descriptor, so an open one is left
    // as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number: this one.
    if (::open("/dev/null", O_RDWR) != fd) std::_Exit(kSetupError);
  }
}

}  // namespace

// Fills options in place while it goes through the words, so after a returned status they may be
// half filled and are not meant for a run. getopt_long keeps its position in the global optind; a
// second call in the same process would go on from there.
std::optional<int> start_command_line(int argc, char** argv, Options& options) {
  open_closed_standard_descriptors();
  // The options without a letter are numbered from 1 to 13, below the printable characters, so
  // they cannot collide with 'h', 'V', ':' or the '?' of a refusal. The default case relies on
  // kLastLongOption being the highest of them: a new option added after kReplaySpeed must move it.
  enum : int {
    kHelp = 'h',
    kVersion = 'V',
    kWindow = 1,
    kLeds,
    kLedLog,
    kLedLogLimit,
    kPrinter,
    kView,
    kAspect,
    kBoardValue,
    kLedVcd,
    kRecord,
    kForce,
    kReplay,
    kReplaySpeed,
    kLastLongOption = kReplaySpeed
  };
  // The closing row of nulls ends the table both for getopt_long and for the search in
  // long_option_fault.
  const option long_options[] = {{"help", no_argument, nullptr, kHelp},
                                 {"version", no_argument, nullptr, kVersion},
                                 {"window", no_argument, nullptr, kWindow},
                                 {"leds", required_argument, nullptr, kLeds},
                                 {"led-log", required_argument, nullptr, kLedLog},
                                 {"led-log-limit", required_argument, nullptr, kLedLogLimit},
                                 {"printer", required_argument, nullptr, kPrinter},
                                 {"view", required_argument, nullptr, kView},
                                 {"aspect", required_argument, nullptr, kAspect},
                                 {"board-value", no_argument, nullptr, kBoardValue},
                                 {"led-vcd", required_argument, nullptr, kLedVcd},
                                 {"record", required_argument, nullptr, kRecord},
                                 {"force", no_argument, nullptr, kForce},
                                 {"replay", required_argument, nullptr, kReplay},
                                 {"replay-speed", required_argument, nullptr, kReplaySpeed},
                                 {nullptr, 0, nullptr, 0}};
  bool speed_given = false;
  // Silences getopt_long's own messages; usage_error prints the translated ones in their place.
  opterr = 0;
  for (;;) {
    // The leading colon tells a missing argument apart from an unknown option.
    const int choice = getopt_long(argc, argv, ":hV", long_options, nullptr);
    switch (choice) {
      case -1:
        // GNU getopt_long moves words that are not options behind the options, so what remains at
        // the end of the scan is an operand, and the program takes none.
        if (optind < argc) {
          return usage_error(translation::fill(_("unexpected argument: %s"), {argv[optind]}));
        }
        // Conflicts are looked for once all words are read, so --force may stand before or after
        // --record.
        if (const auto conflict = option_conflict(options, speed_given)) {
          return usage_error(*conflict);
        }
        return std::nullopt;
      // Help and version act as soon as they are reached: "--help --bogus" shows the help, while
      // "--bogus --help" is a usage error.
      case kHelp:
        for (const char* part : kUsage) std::fputs(_(part), stdout);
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
          // Called for its exception alone. Options keeps the text itself, which open_host_setup
          // passes on and a recording's header repeats.
          leds::parse_led_mode(optarg);
        } catch (const leds::SetupError& error) {
          return usage_error(error.what());
        }
        options.leds = optarg;
        break;
      case kPrinter:
        options.printer = optarg;
        break;
      case kLedLogLimit:
        // The condition asks whether a limit came back, not how large it is, so a parsed 0 is
        // accepted and stored as no limit.
        if (const auto limit = parse_led_log_limit(optarg)) {
          options.led_log_limit = *limit;
        } else {
          return usage_error(translation::fill(
              _("option --led-log-limit needs a size such as 5000, 200k, 100M or 2G, "
                "or 0 for none: not %s"),
              {optarg}));
        }
        break;
      case kLedLog:
      case kLedVcd:
      case kRecord:
      case kReplay: {
        // Finds the table row again by its value, to name the option in the message shared by
        // these four cases. The search succeeds because choice came from this table, and it gives
        // the full name: "--rec=" is told that --record needs a file name.
        const auto known = std::find_if(std::begin(long_options), std::end(long_options),
                                        [&](const option& named) { return named.val == choice; });
        // getopt_long is content with an empty argument, as in "--record=", so that has to be
        // caught here.
        if (*optarg == '\0') {
          return usage_error(translation::fill(_("option --%s needs a file name"), {known->name}));
        }
        if (choice == kLedLog) options.led_log = optarg;
        if (choice == kLedVcd) options.led_vcd = optarg;
        if (choice == kRecord) options.record = optarg;
        if (choice == kReplay) options.replay = optarg;
        break;
      }
      case kForce:
        options.force = true;
        break;
      case kBoardValue:
        options.board_value = true;
        break;
      case kReplaySpeed:
        if (const auto speed = replay_speed(optarg)) {
          // Takes off the outer optional and stores the inner one: "2" stores 2.0, max stores an
          // empty value.
          options.replay_speed = *speed;
          speed_given = true;
          break;
        }
        return usage_error(
            translation::fill(_("--replay-speed takes 0.25 to 64 or max, not \"%s\""), {optarg}));
      case kView:
        // Options::view is optional itself, so the result goes straight in. An unknown name leaves
        // it empty, which would later mean that no view was given; the return below prevents that.
        options.view = pixels::view_named(optarg);
        if (!options.view) {
          return usage_error(translation::fill(
              _("invalid view '%s' for --view (console, both or board)"), {optarg}));
        }
        break;
      case kAspect: {
        // Unlike the view, the aspect is a plain value with a default, so the result is tested
        // before it is stored.
        const auto aspect = pixels::console_aspect_named(optarg);
        if (!aspect) {
          return usage_error(
              translation::fill(_("invalid ratio '%s' for --aspect (1:1 or 4:3)"), {optarg}));
        }
        options.aspect = *aspect;
        break;
      }
      case ':':
        // optind has already passed the option, so the word before it is the one without its
        // argument: for a lone "--leds", optind is 2 and argv[1] is named.
        return usage_error(translation::fill(_("option %s needs an argument"), {argv[optind - 1]}));
      default:
        // An unknown letter inside a group (-xV) leaves optind on that group's word, so the
        // letter itself is named; a long option's word is always behind optind, and its optopt
        // is 0 or the value of the option that was given an argument.
        if (optopt > kLastLongOption && optopt != kHelp && optopt != kVersion) {
          // For "-xV" optopt is 'x', and the message names "-x" instead of the whole group.
          const char letter[] = {'-', static_cast<char>(optopt), '\0'};
          return usage_error(translation::fill(_("unrecognized option: %s"), {letter}));
        }
        // Refused long options end up here: "--help=1" with optopt 'h', "--window=1" with 1, and
        // an unknown name with 0.
        return usage_error(long_option_fault(argv[optind - 1], long_options));
    }
  }
}

// An empty result covers two cases, no --replay and a recording read; replay itself tells them
// apart, as it is filled on success alone. A recording that cannot be read or parsed counts as a
// usage error, status 2.
std::optional<int> read_replay(const Options& options, std::optional<sessions::Recording>& replay) {
  if (!options.replay) return std::nullopt;
  const std::string& path = *options.replay;
  try {
    replay = sessions::parse_recording(read_recording_file(path));
  } catch (const sessions::RecordingFault& fault) {
    // A fault in the contents has a line to point at, given as path:line. The handler below takes
    // what read_recording_file throws, which concerns the file as a whole.
    std::fprintf(stderr, "pelimora: %s:%zu: %s\n", path.c_str(), fault.line(), fault.what());
    return kUsageError;
  } catch (const std::runtime_error& error) {
    std::fprintf(
        stderr, "pelimora: %s\n",
        translation::fill(_("cannot read the recording %s: %s"), {path, error.what()}).c_str());
    return kUsageError;
  }
  return std::nullopt;
}

// An option that was not given leaves its pointer null. If a later step throws, the log, trace and
// recording opened before it are released along with setup.
HostSetup open_host_setup(const Options& options) {
  HostSetup setup;
  // The LED outputs first: --leds ioport gives up root there, and the files are the user's,
  // opened with the user's rights.
  setup.leds = leds::open_led_output(options.leds);
  if (options.led_log) {
    // The callback captures nothing, so the log can go on using it after this function has
    // returned.
    setup.led_log = std::make_unique<LedLog>(
        *options.led_log, options.led_log_limit, [](const std::string& message) {
          std::fprintf(stderr, "pelimora: %s\n", message.c_str());
        });
  }
  if (options.led_vcd) {
    setup.led_vcd = std::make_unique<OutputFile>(_("the LED trace"), *options.led_vcd,
                                                 OutputFile::Existing::Emptied);
  }
  if (options.record) {
    // Without --force an existing file is refused, since a recording cannot be made again; the log
    // and the trace are emptied at each start.
    setup.recording = std::make_unique<OutputFile>(
        _("the recording"), *options.record,
        options.force ? OutputFile::Existing::Emptied : OutputFile::Existing::Refused);
  }
  setup.printer = printer::open_printer(options.printer);
  return setup;
}

RunEnd run_to_the_end(LinuxHost& platform, const Options& options, const FrontEndInfo& front_end,
                      std::optional<sessions::Recording> replay) {
  // The signal that ended the run, or 0.
  const auto run_on = [&](Platform& session) {
    // Stays 0 for the program's own end and for a finished replay alike, so the code after the run
    // treats both as a normal end.
    int signal_number = 0;
    try {
      run_program(session);
    } catch (const sessions::ReplayFinished&) {
      // The viewer's Escape, or the recording's end.
    } catch (const TerminationRequested& request) {
      signal_number = request.signal_number;
    }
    // The trace is ended while the session given to time_logs_by is still in place. That pointer
    // is then withdrawn, because a replay's session is destroyed at the end of its branch, while
    // the platform is still used by finish_output and close.
    platform.end_led_trace();
    platform.time_logs_by(nullptr);
    return signal_number;
  };
  RunEnd end;
  if (replay) {
    // The recording's contents move into the session, so replay must not be read after this. An
    // empty replay_speed means no pacing.
    const auto session = sessions::make_replay(platform, std::move(*replay), options.replay_speed);
    platform.time_logs_by(session.get());
    end.terminated_by = run_on(*session);
    end.replayed = true;
    // A terminal keeps its last picture, but a window would vanish with the run, so the replay's
    // end is held there. After a signal there is no holding: the process is to end.
    if (end.terminated_by == 0 && !front_end.leaves_last_screen) {
      try {
        platform.hold_with_notice(kReplayEnd);
      } catch (const TerminationRequested& request) {
        // A signal during the hold counts as if it had ended the run, so that exit_status_of
        // passes it on.
        end.terminated_by = request.signal_number;
      }
    }
  } else {
    sessions::LiveSession session(platform,
                                  [&](const std::string& line) { platform.record(line); });
    // Written before the program starts, so that the header precedes the events of the run;
    // record_end follows once run_on has returned.
    session.record_header(
        {PELIMORA_VERSION, local_date(), front_end.name, front_end.size, options.leds, {}});
    end.terminated_by = run_on(session);
    session.record_end(end.terminated_by != 0 ? sessions::SessionEnd::Stopped
                                              : sessions::SessionEnd::Program);
  }
  // After a signal the rest of the output is not waited for.
  if (end.terminated_by == 0) end.output_error = platform.finish_output();
  // A termination signal while the last print jobs go out ends the process by it as well.
  if (const int signal_number = platform.close(); end.terminated_by == 0) {
    // close has already run in the first part of the if, whatever the condition says. The
    // condition merely keeps an earlier signal from being replaced by this one.
    end.terminated_by = signal_number;
  }
  return end;
}

int exit_status_of(const RunEnd& end) {
  if (end.replayed) std::puts(kReplayEnd);
  // Tested before output_error: both can be set when finish_output fails and a signal then arrives
  // during close, and the signal decides.
  if (end.terminated_by != 0) {
    ::signal(end.terminated_by, SIG_DFL);
    ::raise(end.terminated_by);
    // Reached when raise returns, for instance because the signal is blocked. The status follows
    // the shells' convention: SIGTERM, 15, gives 143.
    std::_Exit(128 + end.terminated_by);
  }
  if (end.output_error != 0) {
    std::fprintf(stderr, "pelimora: %s\n",
                 translation::fill(_("cannot write the standard output: %s; what it holds is cut "
                                     "short"),
                                   {std::strerror(end.output_error)})
                     .c_str());
    return kSetupError;
  }
  return EXIT_SUCCESS;
}

}  // namespace pelimora::linux_platform
