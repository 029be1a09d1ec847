#pragma once
// The terminal front end: keys from the terminal (or from redirected input), the screen drawn on
// the terminal (or the output as plain text when it is redirected). The rest of a run is the
// Linux host's.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "console/platform.hpp"
#include "platform/front_end/screen_copy.hpp"
#include "platform/linux/frame_pacing.hpp"
#include "platform/linux/front_end.hpp"
#include "platform/linux/input_reader.hpp"
#include "platform/linux/key_queue.hpp"
#include "platform/linux/terminal_session.hpp"
#include "platform/terminal/escape_timing.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/renderer.hpp"

namespace pelimora::terminal {

// The colours that the terminal can show, from the values of TERM and COLORTERM (null when
// unset).
ColorDepth color_depth_of(const char* term, const char* colorterm);

struct TerminalSetup {
  int input_fd = 0;
  int output_fd = 1;
  ColorDepth color_depth = ColorDepth::Basic;
  std::int64_t escape_delay_ms = kDefaultEscapeDelayMs;
};

class TerminalFrontEnd final : public linux_platform::FrontEnd {
 public:
  // Takes over the terminal (raw mode, the alternate screen, the keyboard protocol when the
  // terminal answers the query); throws when the terminal cannot be set up.
  TerminalFrontEnd(const linux_platform::HostServices& host, const TerminalSetup& setup);
  // Leaves the terminal as it was found and prints the last screen on it.
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  bool redirected() const override { return redirected_; }
  bool has_board() const override { return screen_on_terminal_; }
  void show(const ScreenView& view) override;
  void board_changed() override;
  void bell() override;
  void transcript_glyph(std::uint8_t code) override;
  void transcript_line_break() override;
  void terminal_resized() override;
  void release_terminal() override;
  bool retake_terminal() override;
  std::optional<KeyEvent> poll_key() override;
  std::optional<WaitOutcome> wait(std::optional<std::int64_t> deadline_ns) override;
  bool input_ended() const override { return output_gone_ || (input_ended_ && keys_.empty()); }
  int finish_output() override;

 private:
  using Decoder = std::variant<KeyDecoder, PipedInputDecoder>;

  std::int64_t now() const { return host_.clock.elapsed_ns(); }
  void start_keyboard_protocol();
  // What a crash or a second termination signal restores while the terminal is held.
  void set_emergency_restore();
  void take_input(std::int64_t now_ns);
  void take_decoded(DecodedInput& decoded);
  std::optional<std::int64_t> escape_deadline() const;
  // Blocks until input or a signal comes, or until deadline_ns.
  void block(std::optional<std::int64_t> deadline_ns);
  void draw_if_due(std::int64_t now_ns);
  void draw(std::int64_t now_ns);
  void flush();

  const linux_platform::HostServices host_;
  int output_fd_;
  bool keys_from_terminal_;
  bool screen_on_terminal_;
  bool redirected_;
  std::optional<linux_platform::TerminalSession> session_;
  linux_platform::InputReader reader_;
  Decoder decoder_;
  EscapeTiming escape_timing_;
  bool input_ended_ = false;
  bool output_gone_ = false;
  int output_error_ = 0;
  bool keyboard_protocol_answered_ = false;
  bool attributes_answered_ = false;
  linux_platform::KeyQueue keys_;
  bool batch_taken_ = false;  // in this round of looks

  std::optional<Renderer> renderer_;
  linux_platform::FramePacing pacing_;
  front_end::ScreenCopy screen_;
  std::string output_;
};

}  // namespace pelimora::terminal
