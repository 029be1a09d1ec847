#pragma once
// The window front end on the run's thread: keys from the window's thread, frames handed to it
// at most one per frame interval (the LEDs' light measured for each), the bell passed on. When
// the window is closed no key can come any more, so the program ends as at menu entry 7.

#include <cstdint>
#include <optional>

#include "platform/linux/frame_pacing.hpp"
#include "platform/linux/front_end.hpp"
#include "platform/window/window_channel.hpp"

namespace pelimora::window {

class WindowFrontEnd final : public linux_platform::FrontEnd {
 public:
  // refresh_hz: the display's rate, the most frames a second worth handing over.
  WindowFrontEnd(const linux_platform::HostServices& host, WindowChannel& channel, int refresh_hz);

  bool redirected() const override { return false; }
  bool has_board() const override { return true; }
  void show(const ScreenView& view) override;
  void board_changed() override;
  void bell() override { channel_.post_bell(); }
  void transcript_glyph(std::uint8_t /*code*/) override {}
  void transcript_line_break() override {}
  void terminal_resized() override {}
  std::optional<KeyEvent> poll_key() override;
  std::optional<WaitOutcome> wait(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() const override { return channel_.closed(); }

 private:
  std::int64_t now() const { return host_.clock.elapsed_ns(); }
  void post_frame_if_due(std::int64_t now_ns);
  void post_frame(std::int64_t now_ns);

  const linux_platform::HostServices host_;
  WindowChannel& channel_;
  linux_platform::FramePacing pacing_;
  FrameData frame_;
};

}  // namespace pelimora::window
