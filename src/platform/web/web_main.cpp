// The program's entry point in the Web Worker: the page link over the worker's JavaScript
// (worker_link.js), and the run.

#include <emscripten.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/run_program.hpp"
#include "platform/pixels/console_font.hpp"
#include "platform/sessions/live_session.hpp"
#include "platform/sessions/session_replay.hpp"
#include "platform/web/page_link.hpp"
#include "platform/web/web_platform.hpp"

// clang-format off
EM_JS(double, js_now_ms, (), { return performance.now(); });
EM_JS(int, js_time_of_day, (), { return pelimoraLink.timeOfDay(); });
EM_JS(int, js_next_key, (char* code, int size), { return pelimoraLink.nextKey(code, size); });
EM_JS(int, js_frame_wanted, (), { return pelimoraLink.frameWanted(); });
EM_JS(int, js_view, (), { return pelimoraLink.view(); });
EM_JS(int, js_board_value, (), { return pelimoraLink.boardValue(); });
EM_JS(void, js_post_frame, (const void* pixels, int stride, int picture_height, int x, int y,
                            int width, int height, int leds, const char* text, const char* notices,
                            int bells, const int* cursor), {
  pelimoraLink.postFrame(pixels, stride, picture_height, x, y, width, height, leds, text, notices,
                         bells, cursor);
});
EM_JS(int, js_led_log_wanted, (), { return pelimoraLink.ledLogWanted(); });
EM_JS(void, js_post_led_log, (const char* text, int size, double dropped, double capacity), {
  pelimoraLink.postLedLog(text, size, dropped, capacity);
});
EM_JS(void, js_post_print_job, (const char* text, int size), {
  pelimoraLink.postPrintJob(text, size);
});
EM_JS(void, js_wait, (double timeout_ms), { pelimoraLink.wait(timeout_ms); });
EM_JS(void, js_post_record_line, (const char* line), { pelimoraLink.postRecordLine(line); });
EM_JS(void, js_post_replay_refused, (int line, const char* what), {
  pelimoraLink.postReplayRefused(line, what);
});
EM_JS(void, js_local_date, (char* out, int size), { pelimoraLink.localDate(out, size); });
// clang-format on

namespace pelimora::web {
namespace {

constexpr int kCodeSize = 32;
constexpr std::int64_t kNsPerMs = 1'000'000;

class JsPageLink final : public PageLink {
 public:
  std::int64_t now_ns() override { return static_cast<std::int64_t>(js_now_ms() * 1e6); }

  TimeOfDay time_of_day() override {
    const int hundredths = js_time_of_day();
    return {hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100};
  }

  std::optional<PageKey> next_key() override {
    char code[kCodeSize];
    const int packed = js_next_key(code, kCodeSize);
    if (packed < 0) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(packed);
    return PageKey{(bits >> 30 & 1u) != 0, code, static_cast<char32_t>(bits & 0x1FFFFFu),
                   static_cast<std::uint8_t>(bits >> 24 & 7u)};
  }

  bool frame_wanted() override { return js_frame_wanted() != 0; }

  bool board_value() override { return js_board_value() != 0; }

  pixels::View view() override {
    switch (js_view()) {
      case 1:
        return pixels::View::Both;
      case 2:
        return pixels::View::Board;
      default:
        return pixels::View::Console;
    }
  }

  void post_frame(const Frame& frame) override {
    const pixels::Picture& picture = *frame.picture;
    const pixels::PixelRect& area = frame.area;
    const pixels::Rgba* first = picture.pixels() + area.y * picture.width() + area.x;
    std::string notices;
    if (frame.notices != nullptr) {
      for (const std::string& notice : *frame.notices) notices += notice + '\n';
    }
    const pixels::CursorMark& mark = frame.cursor;
    // Its cell, then its bar within the cell (no height while hidden), then its colour.
    const int cursor[] = {mark.cell.x,
                          mark.cell.y,
                          mark.cell.width,
                          mark.cell.height,
                          mark.bar.y - mark.cell.y,
                          mark.bar.height,
                          static_cast<int>(mark.colour & 0xFFFFFFu)};
    js_post_frame(area.empty() ? nullptr : first, picture.width(), picture.height(), area.x, area.y,
                  area.width, area.height, frame.leds,
                  frame.screen_text != nullptr ? frame.screen_text->c_str() : nullptr,
                  frame.notices != nullptr ? notices.c_str() : nullptr, frame.bells, cursor);
  }

  bool led_log_wanted() override { return js_led_log_wanted() != 0; }

  void post_led_log(std::string_view text, std::uint64_t dropped, std::size_t capacity) override {
    js_post_led_log(text.data(), static_cast<int>(text.size()), static_cast<double>(dropped),
                    static_cast<double>(capacity));
  }

  void post_print_job(std::string_view text) override {
    js_post_print_job(text.data(), static_cast<int>(text.size()));
  }

  void wait(std::optional<std::int64_t> deadline_ns) override {
    if (!deadline_ns) return js_wait(-1);
    const double left_ms = static_cast<double>(*deadline_ns - now_ns()) / kNsPerMs;
    js_wait(std::max(0.0, left_ms));
  }
};

}  // namespace

struct Run {
  JsPageLink link;
  pixels::ConsoleFont font;
  WebPlatform platform{link, font};
};

}  // namespace pelimora::web

// The worker holds the run between these calls: made once the font has arrived, run, and kept
// after the run so that its LED log can still be saved.
extern "C" {

// A run on the font's bytes; nullptr when they are not a usable font. The page speaks French:
// its notices and the recordings' faults come from the French catalogue, through the C
// library's LC_MESSAGES as on Linux.
EMSCRIPTEN_KEEPALIVE pelimora::web::Run* pelimora_new_run(const std::uint8_t* font, int size) {
  std::setlocale(LC_MESSAGES, "fr");
  try {
    return new pelimora::web::Run{
        {},
        pelimora::pixels::ConsoleFont::from_bytes(std::span(font, static_cast<std::size_t>(size)),
                                                  "default8x16.psf")};
  } catch (const pelimora::pixels::FontError&) {
    return nullptr;
  }
}

// Runs the program to its end: live, recorded line by line for the page, or on a recording
// (size >= 0) at speed times real time (0: as fast as it goes). A recording that cannot be
// replayed is refused before anything is shown.
EMSCRIPTEN_KEEPALIVE void pelimora_run(pelimora::web::Run* run, const char* recording, int size,
                                       double speed) {
  namespace sessions = pelimora::sessions;
  if (size < 0) {
    sessions::LiveSession session(
        run->platform, [](const std::string& line) { js_post_record_line(line.c_str()); });
    char date[32];
    js_local_date(date, sizeof date);
    session.record_header({PELIMORA_VERSION, date, "page", "80x25", "board", {}});
    pelimora::run_program(session);
    session.record_end(sessions::SessionEnd::Program);
  } else {
    sessions::Recording replay;
    try {
      replay =
          sessions::parse_recording(std::string_view(recording, static_cast<std::size_t>(size)));
    } catch (const sessions::RecordingFault& fault) {
      js_post_replay_refused(static_cast<int>(fault.line()), fault.what());
      return;
    }
    const auto session = sessions::make_replay(run->platform, std::move(replay),
                                               speed > 0 ? std::optional(speed) : std::nullopt);
    run->platform.time_logs_by(session.get());
    try {
      pelimora::run_program(*session);
    } catch (const sessions::ReplayFinished&) {
      // The viewer's Escape, or the recording's end.
    }
    run->platform.time_logs_by(nullptr);
  }
  run->platform.finish();
}

EMSCRIPTEN_KEEPALIVE void pelimora_serve_requests(pelimora::web::Run* run) {
  run->platform.serve_requests();
}
}
