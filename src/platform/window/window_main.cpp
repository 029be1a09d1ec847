// pelimora-window: the program in a window of its own (what `pelimora --window` runs). It takes
// the same options; a set-up error is also shown in a message box, since a run started from the
// desktop has no terminal to read it in.

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/linux/command_line.hpp"
#include "platform/linux/linux_host.hpp"
#include "platform/pixels/console_font.hpp"
#include "platform/translation/translate.hpp"
#include "platform/window/window_app.hpp"
#include "platform/window/window_front_end.hpp"

namespace {

namespace linux_platform = pelimora::linux_platform;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int setup_failed(const std::string& message) {
  std::fprintf(stderr, "pelimora: %s\n", message.c_str());
  // Fails quietly, with nothing more to say, when there is no display to show it on.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "pelimora", message.c_str(), nullptr);
  return linux_platform::kSetupError;
}

}  // namespace

int main(int argc, char** argv) {
  pelimora::translation::follow_user_language(PELIMORA_LOCALE_FROM_EXECUTABLE);
  linux_platform::Options options;
  if (const auto status = linux_platform::start_command_line(argc, argv, options)) return *status;
  // The host's signal handling stays the program's, as in the terminal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

  std::optional<pelimora::sessions::Recording> replay;
  if (const auto status = linux_platform::read_replay(options, replay)) return *status;

  std::unique_ptr<pelimora::pixels::ConsoleFont> font;
  std::unique_ptr<pelimora::window::WindowApp> window;
  std::unique_ptr<linux_platform::LinuxHost> platform;
  try {
    const std::string font_path = environment("PELIMORA_FONT");
    font = std::make_unique<pelimora::pixels::ConsoleFont>(pelimora::pixels::ConsoleFont::from_file(
        font_path.empty() ? pelimora::pixels::kDefaultFontPath : font_path));
    linux_platform::HostSetup setup = linux_platform::open_host_setup(options);
    window = std::make_unique<pelimora::window::WindowApp>(*font, options.view, options.aspect,
                                                           options.board_value,
                                                           environment("PELIMORA_WINDOW_TIMING"));
    platform = std::make_unique<linux_platform::LinuxHost>(
        std::move(setup), [&](const linux_platform::HostServices& host) {
          return std::make_unique<pelimora::window::WindowFrontEnd>(host, window->channel(),
                                                                    window->refresh_hz());
        });
  } catch (const std::exception& error) {
    return setup_failed(error.what());
  }

  linux_platform::RunEnd end;
  window->serve([&] {
    end = linux_platform::run_to_the_end(*platform, options, {"window", "80x25", false},
                                         std::move(replay));
    // Devices released, as at every way out, before the window goes.
    platform.reset();
  });
  window.reset();
  SDL_Quit();
  return linux_platform::exit_status_of(end);
}
