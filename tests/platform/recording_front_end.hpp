#pragma once
// A front end that shows nothing: what the host asks of every front end, seen from outside.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/front_end.hpp"

namespace pelimora::linux_platform {

class RecordingFrontEnd final : public FrontEnd {
 public:
  explicit RecordingFrontEnd(const HostServices& host) : host_(host) {}
  bool redirected() const override { return false; }
  bool has_board() const override { return true; }
  void show(const ScreenView&) override {}
  void board_changed() override {
    light = host_.led_light.take(host_.clock.elapsed_ns());
    notices = host_.notices;
  }
  void bell() override {}
  void transcript_glyph(std::uint8_t) override {}
  void transcript_line_break() override {}
  void terminal_resized() override {}
  std::optional<KeyEvent> poll_key() override { return std::nullopt; }
  std::optional<WaitOutcome> wait(std::optional<std::int64_t>) override {
    // Woken twice (by a signal, say) before the key comes.
    return ++waits < 3 ? std::nullopt : std::optional<WaitOutcome>(WaitOutcome::Ready);
  }
  bool input_ended() const override { return false; }

  std::array<float, 8> light{};
  std::vector<std::string> notices;
  int waits = 0;

 private:
  const HostServices host_;
};

}  // namespace pelimora::linux_platform
