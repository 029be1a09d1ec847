#include "platform/window/window_front_end.hpp"

#include <algorithm>

#include "platform/front_end/deadlines.hpp"

namespace pelimora::window {
WindowFrontEnd::WindowFrontEnd(const linux_platform::HostServices& host, WindowChannel& channel,
                               int refresh_hz)
    : host_(host), channel_(channel), pacing_(1'000'000'000 / std::max(1, refresh_hz)) {}

void WindowFrontEnd::show(const ScreenView& view) {
  if (view.cells == nullptr) return;
  const bool changed = *view.cells != frame_.cells || view.cursor_row != frame_.cursor_row ||
                       view.cursor_column != frame_.cursor_column || view.cursor != frame_.cursor;
  if (!changed) return;
  frame_.cells = *view.cells;
  frame_.cursor_row = view.cursor_row;
  frame_.cursor_column = view.cursor_column;
  frame_.cursor = view.cursor;
  const std::int64_t now_ns = now();
  pacing_.change(now_ns);
  post_frame_if_due(now_ns);
}

void WindowFrontEnd::board_changed() {
  const std::int64_t now_ns = now();
  pacing_.change(now_ns);
  post_frame_if_due(now_ns);
}

void WindowFrontEnd::post_frame_if_due(std::int64_t now_ns) {
  if (pacing_.due(now_ns)) post_frame(now_ns);
}

void WindowFrontEnd::post_frame(std::int64_t now_ns) {
  frame_.led_brightness = host_.led_light.take(now_ns);
  frame_.notices = host_.notices;
  channel_.post_frame(frame_);
  pacing_.drawn(now_ns);
  // A frame that mixed an old byte with a new one is followed by one that shows them as they stay.
  if (!host_.led_light.settled()) pacing_.change(now_ns);
}

std::optional<KeyEvent> WindowFrontEnd::poll_key() {
  post_frame_if_due(now());
  return channel_.pop_key();
}

std::optional<WaitOutcome> WindowFrontEnd::wait(std::optional<std::int64_t> deadline_ns) {
  // A closed window ends even a timed wait: the program is over.
  if (channel_.closed()) return WaitOutcome::InputEnded;
  if (channel_.has_key()) return WaitOutcome::Ready;
  const std::int64_t now_ns = now();
  if (deadline_ns && now_ns >= *deadline_ns) return WaitOutcome::Ready;
  // A wait that lasts past the next frame's time shows the picture now rather than then (a key's
  // echo is seen at once); a shorter one leaves it to that time, so that quick waits do not raise
  // the frame rate.
  const std::optional<std::int64_t> frame_time = pacing_.due_time();
  if (frame_time && (!deadline_ns || *deadline_ns >= *frame_time)) {
    post_frame(now_ns);
  } else {
    post_frame_if_due(now_ns);
  }
  linux_platform::block_until(host_, channel_.wake_fd(),
                              front_end::earliest(deadline_ns, pacing_.due_time()));
  return std::nullopt;
}

}  // namespace pelimora::window
