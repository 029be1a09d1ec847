#pragma once
// What the program in the Web Worker shares with its page: the page passes keys, asks for
// frames when it has drawn the last one, and asks for the LED log; the worker sends frames,
// print jobs and the log. In the browser this is a SharedArrayBuffer and postMessage.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "platform/pixels/console_painter.hpp"
#include "platform/pixels/picture.hpp"
#include "platform/pixels/view.hpp"

namespace pelimora::web {

// A key as the page saw it; see BrowserKey.
struct PageKey {
  bool pressed = true;
  std::string code;
  char32_t text = 0;
  std::uint8_t modifiers = 0;
};

struct Frame {
  const pixels::Picture* picture = nullptr;
  pixels::PixelRect area;                             // the part drawn again since the last frame
  std::uint8_t leds = 0;                              // the byte the LEDs show now
  const std::string* screen_text = nullptr;           // the screen as UTF-8 rows, when it changed
  const std::vector<std::string>* notices = nullptr;  // UTF-8 texts, when they changed
  int bells = 0;                                      // bells rung since the last frame
  pixels::CursorMark cursor;                          // drawn and blinked by the page
};

class PageLink {
 public:
  virtual ~PageLink() = default;

  // Nanoseconds of a monotonic clock.
  virtual std::int64_t now_ns() = 0;
  // The page's local time of day (a test's clock control on the page reaches it).
  virtual TimeOfDay time_of_day() = 0;
  // The next key the page passed, if any.
  virtual std::optional<PageKey> next_key() = 0;
  // The view the page asks for (its buttons, F12, its address).
  virtual pixels::View view() = 0;
  // Whether the page asks for the byte's decimal value on the large board.
  virtual bool board_value() = 0;
  // True when the page has shown the last frame and wants the next.
  virtual bool frame_wanted() = 0;
  virtual void post_frame(const Frame& frame) = 0;
  // True once for each time the page asked for the LED log.
  virtual bool led_log_wanted() = 0;
  // The log's lines, how many older ones made room for them, and how many it keeps.
  virtual void post_led_log(std::string_view text, std::uint64_t dropped, std::size_t capacity) = 0;
  // A print job's text, UTF-8.
  virtual void post_print_job(std::string_view text) = 0;
  // Blocks until the page passes something (a key, a frame wanted, a request) or deadline_ns.
  virtual void wait(std::optional<std::int64_t> deadline_ns) = 0;
};

}  // namespace pelimora::web
