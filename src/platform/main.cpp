// The pelimora program: reads its options, opens the LED outputs, the printer and the
// terminal, then runs the program on them. With --window it becomes pelimora-window, the
// window front end, which is a program of its own so that a run in the terminal loads no SDL,
// X or audio library.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/linux/command_line.hpp"
#include "platform/linux/linux_host.hpp"
#include "platform/terminal/terminal_front_end.hpp"
#include "platform/translation/translate.hpp"

namespace {

namespace linux_platform = pelimora::linux_platform;

// A terminal whose type is unknown or "dumb" cannot show the screen: colours, cursor
// movement and the alternate screen would come out as garbage.
std::optional<std::string> terminal_unfit_for_screen(const char* term) {
  if (::isatty(STDOUT_FILENO) != 1) return std::nullopt;
  const std::string_view name = term != nullptr ? term : "";
  if (name.empty()) return _("TERM is not set");
  if (name == "dumb") return "TERM=dumb";
  return std::nullopt;
}

// The terminal's columns x rows, for the recording.
std::string terminal_size() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return "none";
  return std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row);
}

// Opens everything the run needs: the LED log, the LED outputs, the printer, then the terminal.
// Everything that can fail without the terminal is opened before it is taken over, so that its
// message stays on the user's screen; a terminal that cannot be set up is given back before the
// message too.
std::unique_ptr<linux_platform::LinuxHost> open_platform(const linux_platform::Options& options) {
  linux_platform::HostSetup setup = linux_platform::open_host_setup(options);
  pelimora::terminal::TerminalSetup terminal;
  terminal.color_depth =
      pelimora::terminal::color_depth_of(std::getenv("TERM"), std::getenv("COLORTERM"));
  terminal.escape_delay_ms = pelimora::terminal::escape_delay_ms(std::getenv("ESCDELAY"));
  return std::make_unique<linux_platform::LinuxHost>(
      std::move(setup), [&](const linux_platform::HostServices& host) {
        return std::make_unique<pelimora::terminal::TerminalFrontEnd>(host, terminal);
      });
}

// Becomes pelimora-window with the same arguments: installed in the libexec folder, in the
// build tree beside this program. Returns only on failure.
int exec_window(char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = self.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / PELIMORA_WINDOW_FROM_BINDIR, folder / "pelimora-window"}) {
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    ::execv(candidate.c_str(), argv);
    std::fprintf(stderr, "pelimora: %s\n",
                 pelimora::translation::fill(_("cannot start the window (%s): %s"),
                                             {candidate.c_str(), std::strerror(errno)})
                     .c_str());
    return linux_platform::kSetupError;
  }
  std::fprintf(stderr, "pelimora: %s\n",
               pelimora::translation::fill(
                   _("the window front end is not installed (%s): install the whole pelimora "
                     "package, or run the pelimora of the build folder"),
                   {(folder / PELIMORA_WINDOW_FROM_BINDIR).lexically_normal().c_str()})
                   .c_str());
  return linux_platform::kSetupError;
}

}  // namespace

int main(int argc, char** argv) {
  pelimora::translation::follow_user_language(PELIMORA_LOCALE_FROM_EXECUTABLE);
  linux_platform::Options options;
  if (const auto status = linux_platform::start_command_line(argc, argv, options)) return *status;
  if (options.window) return exec_window(argv);
  if (const auto why = terminal_unfit_for_screen(std::getenv("TERM"))) {
    std::fprintf(stderr, "pelimora: %s\n",
                 pelimora::translation::fill(
                     _("%s: this terminal cannot show the program's screen (set TERM to the "
                       "terminal's type, or redirect the output)"),
                     {*why})
                     .c_str());
    return linux_platform::kSetupError;
  }

  std::optional<pelimora::sessions::Recording> replay;
  if (const auto status = linux_platform::read_replay(options, replay)) return *status;

  std::unique_ptr<linux_platform::LinuxHost> platform;
  try {
    platform = open_platform(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelimora: %s\n", error.what());
    return linux_platform::kSetupError;
  }

  const linux_platform::RunEnd end = linux_platform::run_to_the_end(
      *platform, options, {"terminal", terminal_size()}, std::move(replay));
  platform.reset();
  return linux_platform::exit_status_of(end);
}
