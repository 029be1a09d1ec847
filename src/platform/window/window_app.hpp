#pragma once
// The window's thread: SDL's events and the drawing, while the program runs on a thread of its
// own. Keys go to the run as they arrive; frames come from the run (at most one per frame
// interval) and are drawn at once; the blinking is drawn here at its phase turns. The thread
// sleeps in SDL_WaitEventTimeout until an event or the next blink turn: no busy loop. F12, a key
// that the program never reads, is the window's own: it goes round the views.

#include <SDL2/SDL_events.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixels/board_painter.hpp"
#include "platform/pixels/console_font.hpp"
#include "platform/pixels/console_painter.hpp"
#include "platform/pixels/picture.hpp"
#include "platform/posix/clock.hpp"
#include "platform/window/bell_sound.hpp"
#include "platform/window/window_channel.hpp"
#include "platform/window/window_display.hpp"
#include "platform/window/window_keys.hpp"

namespace pelimora::window {

class WindowApp {
 public:
  // Opens the window in view (by the screen's shape when not given), the large board with the
  // byte's decimal value when board_value; throws DisplayError without a display. timing_log: a
  // file that gets the time of the first frame and each key's delay to the frame after it (for
  // the benchmark), or empty.
  WindowApp(const pixels::ConsoleFont& font, std::optional<pixels::View> view,
            pixels::ConsoleAspect aspect, bool board_value, const std::string& timing_log);
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  WindowChannel& channel() { return channel_; }
  int refresh_hz() const { return display_.refresh_hz(); }

  // Runs `run` on a thread of its own and serves the window until it returns; then rethrows
  // whatever it threw.
  void serve(const std::function<void()>& run);

 private:
  void handle(const SDL_Event& event, WindowKeyInput& keys, bool& news);
  void take_news(bool& over);
  void draw();
  // Lays the picture out for a view at the window's present size, unless it is so already;
  // then it is redrawn whole at the next draw. True when it was laid out anew.
  bool show_view(pixels::View view);
  std::optional<std::int64_t> next_deadline() const;

  posix::MonotonicClock clock_;
  pixels::Picture picture_;
  WindowDisplay display_;
  const std::uint32_t wake_event_type_;
  WindowChannel channel_;
  pixels::ConsolePainter console_;
  pixels::BoardPainter board_;
  BellSound bell_;
  WindowKeys keys_;
  std::optional<FrameData> shown_;
  std::vector<std::string> notice_lines_;  // the notices in code page 437
  std::optional<SDL_Scancode> swallowed_release_;
  std::FILE* timing_ = nullptr;
  bool first_frame_logged_ = false;
  std::optional<std::int64_t> key_waiting_echo_ns_;
};

}  // namespace pelimora::window
