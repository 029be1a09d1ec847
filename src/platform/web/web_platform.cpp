#include "platform/web/web_platform.hpp"

#include <algorithm>

#include "platform/front_end/deadlines.hpp"
#include "platform/front_end/printer_text.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/pixels/blink.hpp"
#include "platform/translation/translate.hpp"
#include "platform/web/browser_keys.hpp"

namespace pelimora::web {
namespace {

// The screen's 25 rows as UTF-8, trailing blanks removed, for the page's text mirror.
std::string screen_text_of(const CellGrid& cells) {
  std::string text;
  for (const auto& row : cells) {
    std::string line;
    for (const Cell& cell : row) line += front_end::utf8_of_cp437(cell.character);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  text.pop_back();
  return text;
}

}  // namespace

WebPlatform::WebPlatform(PageLink& link, const pixels::ConsoleFont& font)
    : link_(link), start_ns_(link.now_ns()), picture_(font, link.view()) {
  notices_.push_back(std::string(_("LED output: ")) + _("the on-screen board"));
  notice_lines_ = pixels::board_notice_lines(notices_, picture_);
}

std::optional<KeyEvent> WebPlatform::poll_event() {
  take_keys();
  send_frame_if_wanted();
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

WaitOutcome WebPlatform::wait_event(std::optional<std::int64_t> deadline_ns) {
  take_keys();
  while (keys_.empty()) {
    const std::int64_t now = elapsed_ns();
    if (deadline_ns && now >= *deadline_ns) break;
    if (next_blink_ns_ && now >= *next_blink_ns_) {
      next_blink_ns_.reset();
      change();
    }
    serve_requests();
    send_frame_if_wanted();
    // A frame that waits for the page waits for the page's word, which ends the wait too.
    const std::optional<std::int64_t> wake = front_end::earliest(deadline_ns, next_blink_ns_);
    link_.wait(wake ? std::optional(*wake + start_ns_) : std::nullopt);
    take_keys();
  }
  return WaitOutcome::Ready;
}

void WebPlatform::take_keys() {
  while (const std::optional<PageKey> key = link_.next_key()) {
    const auto event = key_event_of({key->pressed, key->code, key->text, key->modifiers});
    if (!event) continue;
    if (event->untypable) {
      bell();
    } else {
      keys_.push_back(substitutes_.apply(event->event));
    }
  }
}

void WebPlatform::show(const ScreenView& view) {
  if (screen_.take(view)) change();
}

void WebPlatform::bell() {
  ++bells_;
  change();
}

void WebPlatform::write_port(std::uint16_t /*port*/, std::uint8_t value) {
  const std::int64_t now = elapsed_ns();
  light_meter_.record(now, value);
  led_log_.append(replay_clock_ != nullptr ? replay_clock_->log_time_ns() : now, value);
  leds_ = value;
  change();
}

void WebPlatform::change() {
  frame_pending_ = true;
  send_frame_if_wanted();
}

void WebPlatform::follow_view() {
  if (const bool value = link_.board_value(); value != board_painter_.shows_value()) {
    board_painter_.show_value(value);
    frame_pending_ = true;
  }
  const pixels::View view = link_.view();
  if (view == picture_.view()) return;
  picture_.set_view(view);
  console_painter_.forget();
  board_painter_.forget();
  notice_lines_ = pixels::board_notice_lines(notices_, picture_);
  frame_pending_ = true;
  // The page's canvas takes the new size: all of it is sent, the black between the parts too.
  whole_picture_ = true;
}

void WebPlatform::send_frame_if_wanted() {
  follow_view();
  if (frame_pending_ && link_.frame_wanted()) send_frame(elapsed_ns());
}

void WebPlatform::send_frame(std::int64_t now_ns) {
  serve_requests();
  Frame frame;
  frame.picture = &picture_;
  // The page blinks the cursor in an element of its own, so that a blink costs the browser one
  // cell rather than a frame of the canvas: the canvas has the cells alone.
  pixels::BlinkPhase phase = pixels::blink_phase(now_ns);
  phase.cursor_on = false;
  frame.area = console_painter_.paint(screen_.view(), phase, picture_);
  frame.cursor = pixels::ConsolePainter::cursor_mark(screen_.view(), picture_);
  frame.area.unite(board_painter_.paint(light_meter_.take(now_ns), notice_lines_, picture_));
  if (whole_picture_) frame.area = {0, 0, picture_.width(), picture_.height()};
  whole_picture_ = false;
  frame.leds = leds_;
  if (screen_.take_cells_changed()) {
    std::string text = screen_text_of(screen_.cells());
    if (text != screen_text_) {
      screen_text_ = std::move(text);
      frame.screen_text = &screen_text_;
    }
  }
  if (notices_changed_) frame.notices = &notices_;
  notices_changed_ = false;
  frame.bells = bells_;
  bells_ = 0;
  link_.post_frame(frame);
  frame_pending_ = false;
  next_blink_ns_.reset();
  if (pixels::ConsolePainter::blinking_cells(screen_.view()))
    next_blink_ns_ = pixels::next_blink_turn_ns(now_ns);
  // A frame that mixed an old byte with a new one is followed by one that shows them as they stay.
  if (!light_meter_.settled()) frame_pending_ = true;
}

void WebPlatform::finish() {
  if (print_job_) printer_end();
  send_frame(elapsed_ns());
}

void WebPlatform::serve_requests() {
  if (link_.led_log_wanted())
    link_.post_led_log(led_log_.text(), led_log_.dropped(), led_log_.capacity());
}

void WebPlatform::printer_begin() {
  print_job_.emplace();
}

void WebPlatform::printer_write(std::uint8_t byte) {
  if (print_job_) front_end::append_printer_text(byte, *print_job_);
}

void WebPlatform::printer_end() {
  if (!print_job_) return;
  link_.post_print_job(*print_job_);
  print_job_.reset();
}

}  // namespace pelimora::web
