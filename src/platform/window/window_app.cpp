/*
 * Runs the program on a second thread while the calling thread loops over SDL events until the
 * program has ended. Each round waits for an event or a deadline, empties SDL's queue, hands the
 * keys to the channel, takes the run's frame and bells if a wake event came, and draws what
 * changed. Closing the window only closes the channel: the loop goes on until the run returns or
 * throws and its end is posted.
 */
#include "platform/window/window_app.hpp"

#include <SDL2/SDL.h>

#include <exception>
#include <thread>

#include "platform/front_end/deadlines.hpp"
#include "platform/linux/front_end.hpp"
#include "platform/pixels/blink.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::window {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

bool is_enter(SDL_Scancode scancode) {
  return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
}

std::uint32_t register_wake_event() {
  const std::uint32_t type = SDL_RegisterEvents(1);
  if (type == static_cast<std::uint32_t>(-1)) throw DisplayError(_("no SDL event type left"));
  return type;
}

}  // namespace

// The members are built in the order the class declares them: display_ needs picture_'s cell size,
// and channel_ needs the registered event type.
WindowApp::WindowApp(const pixels::ConsoleFont& font, std::optional<pixels::View> view,
                     pixels::ConsoleAspect aspect, bool board_value, const std::string& timing_log)
    : picture_(font),
      display_(view, picture_.cell_size(), aspect),
      wake_event_type_(register_wake_event()),
      channel_(wake_event_type_) {
  // If the file cannot be opened, timing_ stays null and the run goes on without a log.
  if (!timing_log.empty()) timing_ = std::fopen(timing_log.c_str(), "w");
  board_.show_value(board_value);
  show_view(display_.first_view());
  SDL_StartTextInput();
}

WindowApp::~WindowApp() {
  if (timing_ != nullptr) std::fclose(timing_);
}

void WindowApp::serve(const std::function<void()>& run) {
  // An exception that left the thread's function would end the process, so it is carried over to
  // the caller's thread.
  std::exception_ptr failure;
  std::thread runner([&] {
    try {
      run();
    } catch (...) {
      failure = std::current_exception();
    }
    // Posted after the catch, so that a run that threw ends the loop too.
    channel_.post_run_over();
  });
  for (bool over = false; !over;) {
    const std::optional<std::int64_t> deadline = next_deadline();
    SDL_Event event;
    int got = 0;
    if (deadline) {
      const std::int64_t left = std::max<std::int64_t>(0, *deadline - clock_.elapsed_ns());
      // Rounded up to whole milliseconds: with 400,000 ns left, rounding down would give a timeout
      // of 0 and the loop would spin until the deadline.
      got = SDL_WaitEventTimeout(&event, static_cast<int>((left + kNsPerMs - 1) / kNsPerMs));
    } else {
      got = SDL_WaitEvent(&event);
    }
    WindowKeyInput keys;
    bool news = false;
    if (got != 0) {
      handle(event, keys, news);
      while (SDL_PollEvent(&event) != 0) handle(event, keys, news);
    }
    keys_.settle(keys);
    channel_.push_keys(keys.keys);
    const std::int64_t now = clock_.elapsed_ns();
    for (int i = 0; i < keys.untypable; ++i) bell_.ring(now);
    if (news) take_news(over);
    bell_.close_if_quiet(now);
    // Also done in the round that learns of the run's end, so a last frame posted before it is
    // still shown.
    draw();
  }
  // The join comes before failure is read: it makes the runner's write visible here.
  runner.join();
  if (failure) std::rethrow_exception(failure);
}

void WindowApp::handle(const SDL_Event& event, WindowKeyInput& keys, bool& news) {
  // The type is only known at run time, so it cannot be a case label below.
  if (event.type == wake_event_type_) {
    news = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      channel_.close();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // When the layout stays the same, draw() may find nothing changed and present nothing, so
        // the picture is presented here.
        display_.resized();
        // A picture laid out anew is drawn whole by the next draw.
        if (!show_view(picture_.view())) display_.present(picture_, {});
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        display_.exposed();
      } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        channel_.close();
      }
      break;
    case SDL_KEYDOWN:
      // Alt+Enter is the window's own key: full screen on and off.
      if (is_enter(event.key.keysym.scancode) && (event.key.keysym.mod & KMOD_ALT) != 0) {
        if (event.key.repeat == 0) display_.toggle_full_screen();
        // The program never saw this key go down, so its release is kept from it as well.
        swallowed_release_ = event.key.keysym.scancode;
        break;
      }
      if (event.key.keysym.scancode == SDL_SCANCODE_F12) {
        if (event.key.repeat == 0) {
          show_view(pixels::next_view(picture_.view()));
          // A window too small for the new view at a whole factor takes the view's own size.
          if (display_.shrinks()) {
            display_.fit(picture_);
            show_view(picture_.view());
          }
        }
        swallowed_release_ = event.key.keysym.scancode;
        break;
      }
      // Further keys before the echo leave the time alone: the delay counts from the first key
      // still waiting.
      if (!key_waiting_echo_ns_) key_waiting_echo_ns_ = clock_.elapsed_ns();
      keys_.take(event, keys);
      break;
    case SDL_KEYUP:
      if (swallowed_release_ == event.key.keysym.scancode) {
        swallowed_release_.reset();
        break;
      }
      keys_.take(event, keys);
      break;
    case SDL_TEXTINPUT:
      keys_.take(event, keys);
      break;
    default:
      break;
  }
}

void WindowApp::take_news(bool& over) {
  WindowNews news = channel_.take_news();
  if (news.frame) {
    // Compared before shown_ is replaced; the lines are made again only for a first frame or
    // changed notices.
    if (!shown_ || news.frame->notices != shown_->notices) {
      notice_lines_ = pixels::board_notice_lines(news.frame->notices, picture_);
    }
    shown_ = std::move(news.frame);
  }
  for (int i = 0; i < news.bells; ++i) bell_.ring(clock_.elapsed_ns());
  over = news.run_over;
}

bool WindowApp::show_view(pixels::View view) {
  if (!display_.lay_out(picture_, view)) return false;
  // The painters must not rely on what they drew in the old layout, and the notice lines depend on
  // the picture's layout too.
  console_.forget();
  board_.forget();
  if (shown_) notice_lines_ = pixels::board_notice_lines(shown_->notices, picture_);
  return true;
}

void WindowApp::draw() {
  if (!shown_) return;
  const std::int64_t now = clock_.elapsed_ns();
  const ScreenView view{&shown_->cells, shown_->cursor_row, shown_->cursor_column, shown_->cursor};
  const pixels::PixelRect cells = console_.paint(view, pixels::blink_phase(now), picture_);
  pixels::PixelRect changed = cells;
  changed.unite(board_.paint(shown_->led_brightness, notice_lines_, picture_));
  if (changed.empty()) return;
  display_.present(picture_, changed);
  if (timing_ == nullptr) return;
  const std::int64_t presented = clock_.elapsed_ns();
  if (!first_frame_logged_) {
    std::fprintf(timing_, "first_frame %lld\n",
                 static_cast<long long>(clock_.absolute_ns(presented)));
    first_frame_logged_ = true;
  }
  // A change on the board alone is no echo: the key goes on waiting until the console's cells
  // change.
  if (key_waiting_echo_ns_ && !cells.empty()) {
    std::fprintf(timing_, "echo %lld\n", static_cast<long long>(presented - *key_waiting_echo_ns_));
    key_waiting_echo_ns_.reset();
  }
  std::fflush(timing_);
}

// The earlier of the bell's closing time and the next blink turn, as a time on clock_. With the
// device closed and nothing blinking there is none, and serve() waits for an event without a
// timeout.
std::optional<std::int64_t> WindowApp::next_deadline() const {
  std::optional<std::int64_t> deadline = bell_.quiet_deadline();
  if (shown_ && pixels::ConsolePainter::blinks(
                    {&shown_->cells, shown_->cursor_row, shown_->cursor_column, shown_->cursor})) {
    deadline = front_end::earliest(deadline, pixels::next_blink_turn_ns(clock_.elapsed_ns()));
  }
  return deadline;
}

}  // namespace pelimora::window
