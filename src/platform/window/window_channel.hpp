#pragma once
// What passes between the run's thread, where the program and the host run, and the window's
// thread, where SDL waits for events and draws. The window's thread hands over key events at
// once, whatever the program is doing, and wakes the run through a file descriptor that the
// host's wait polls beside its signals; the run hands over frames (the picture's contents)
// and bells, and wakes the window through an SDL event.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"

namespace pelimora::window {

// One picture to show: the console's cells and cursor, the LEDs' light and the notices.
struct FrameData {
  CellGrid cells{};
  int cursor_row = 1, cursor_column = 1;
  CursorShape cursor = CursorShape::Hidden;
  std::array<float, 8> led_brightness{};  // share of time lit, LED 0 first
  std::vector<std::string> notices;       // UTF-8
};

// What the run has handed over since the window last looked.
struct WindowNews {
  std::optional<FrameData> frame;  // the latest one only
  int bells = 0;
  bool run_over = false;
};

class WindowChannel {
 public:
  // wake_event_type: the SDL event type (registered by the window's thread) that wakes it.
  explicit WindowChannel(std::uint32_t wake_event_type);
  ~WindowChannel();
  WindowChannel(const WindowChannel&) = delete;
  WindowChannel& operator=(const WindowChannel&) = delete;

  // --- from the window's thread
  void push_keys(const std::vector<KeyEvent>& keys);
  // The window was closed: no key will come any more.
  void close();
  // Called at each wake-up event.
  WindowNews take_news();

  // --- from the run's thread
  // Readable while keys wait or once the window is closed.
  int wake_fd() const { return wake_fd_; }
  std::optional<KeyEvent> pop_key();
  bool has_key() const;
  bool closed() const;
  // Replaces a frame that the window has not taken yet.
  void post_frame(FrameData frame);
  void post_bell();
  // The run has ended; the window's loop may stop.
  void post_run_over();

 private:
  void wake_window();     // with the lock held
  void update_wake_fd();  // with the lock held

  const std::uint32_t wake_event_type_;
  int wake_fd_;
  mutable std::mutex mutex_;
  std::deque<KeyEvent> keys_;
  bool closed_ = false;
  bool wake_fd_set_ = false;
  std::optional<FrameData> frame_;
  int bells_ = 0;
  bool run_over_ = false;
  bool window_woken_ = false;
};

}  // namespace pelimora::window
