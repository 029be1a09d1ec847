#pragma once
// The platform of the program on a web page: keys from the page, the console and the LED board
// drawn into one picture by the pixel painters the window uses too, and a frame sent only when
// the page has shown the last one (it asks at its next animation frame), so a program that
// writes the LEDs as fast as it can never floods it; the last screen and the last LED byte
// always go. The page chooses the view; a frame in a new view holds the whole picture.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "platform/front_end/key_substitutes.hpp"
#include "platform/front_end/light_meter.hpp"
#include "platform/front_end/screen_copy.hpp"
#include "platform/pixels/board_painter.hpp"
#include "platform/pixels/console_font.hpp"
#include "platform/pixels/console_painter.hpp"
#include "platform/pixels/picture.hpp"
#include "platform/sessions/log_clock.hpp"
#include "platform/web/led_log_ring.hpp"
#include "platform/web/page_link.hpp"

namespace pelimora::web {

class WebPlatform final : public Platform {
 public:
  WebPlatform(PageLink& link, const pixels::ConsoleFont& font);

  // The run is over: the last frame goes to the page whether it asked or not.
  void finish();
  // Answers a request for the LED log (also after the run).
  void serve_requests();
  // The LED log takes its times from the page's clock, the wall clock since the start; in a
  // replay, from the replay's clock (nullptr: the page's again).
  void time_logs_by(sessions::LogClock* replay_clock) { replay_clock_ = replay_clock; }

  std::int64_t elapsed_ns() override { return link_.now_ns() - start_ns_; }
  TimeOfDay time_of_day() override { return link_.time_of_day(); }
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool console_redirected() override { return false; }
  void show(const ScreenView& view) override;
  void bell() override;
  void write_port(std::uint16_t port, std::uint8_t value) override;
  void printer_begin() override;
  void printer_write(std::uint8_t byte) override;
  void printer_end() override;

 private:
  void take_keys();
  // Something to show changed.
  void change();
  // Lays the picture out anew when the page asked for another view, the large board anew when
  // it asked for its value or no longer.
  void follow_view();
  // Sends a frame when something changed and the page wants one.
  void send_frame_if_wanted();
  void send_frame(std::int64_t now_ns);

  PageLink& link_;
  std::int64_t start_ns_;
  std::deque<KeyEvent> keys_;
  front_end::KeySubstitutes substitutes_;

  front_end::ScreenCopy screen_;
  bool frame_pending_ = true;
  std::optional<std::int64_t> next_blink_ns_;
  pixels::Picture picture_;
  bool whole_picture_ = false;  // the next frame sends all of the picture
  pixels::ConsolePainter console_painter_;
  pixels::BoardPainter board_painter_;
  front_end::LightMeter light_meter_;
  std::uint8_t leds_ = 0;
  std::vector<std::string> notices_;       // UTF-8
  std::vector<std::string> notice_lines_;  // as the board shows them
  bool notices_changed_ = true;
  std::string screen_text_;
  int bells_ = 0;

  LedLogRing led_log_;
  sessions::LogClock* replay_clock_ = nullptr;
  std::optional<std::string> print_job_;
};

}  // namespace pelimora::web
