#pragma once
// The platform of a real run on Linux: the monotonic clock, keys from the
// terminal (or from redirected input), the screen drawn on the terminal (or the
// output as plain text when it is redirected), the LED outputs with the
// --led-log file, and the printer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/platform.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/linux/clock.hpp"
#include "platform/linux/frame_pacing.hpp"
#include "platform/linux/input_reader.hpp"
#include "platform/linux/key_queue.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/linux/signals.hpp"
#include "platform/linux/terminal_session.hpp"
#include "platform/printer/printer.hpp"
#include "platform/shared/light_meter.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/renderer.hpp"

namespace pelimora::linux_platform {

struct LinuxPlatformSetup {
  int input_fd = 0;
  int output_fd = 1;
  terminal::ColorDepth color_depth = terminal::ColorDepth::Basic;
  std::unique_ptr<leds::LedOutput> leds;  // nullptr: the on-screen board alone
  std::unique_ptr<printer::Printer> printer;
  std::unique_ptr<LedLog> led_log;
};

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(LinuxPlatformSetup setup);
  // Leaves the terminal as it was found and prints the last screen on it.
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  std::int64_t elapsed_ns() override { return clock_.elapsed_ns(); }
  TimeOfDay time_of_day() override { return local_time_of_day(); }
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool console_redirected() override { return redirected_; }
  bool input_ended() override { return input_ended_ && keys_.empty(); }
  void show(const ScreenView& view) override;
  void bell() override;
  void transcript_glyph(std::uint8_t code) override;
  void transcript_line_break() override;
  void write_port(std::uint16_t port, std::uint8_t value) override;
  void printer_begin() override;
  void printer_write(std::uint8_t byte) override;
  void printer_end() override;

 private:
  using Decoder = std::variant<terminal::KeyDecoder, terminal::PipedInputDecoder>;

  void start_keyboard_protocol();
  // Signals first: a termination request unwinds the run from here.
  void check_signals();
  void take_input(std::int64_t now_ns);
  void take_decoded(terminal::DecodedInput& decoded);
  std::optional<std::int64_t> escape_deadline() const;
  // Blocks until input or a signal comes, or until deadline_ns.
  void block(std::optional<std::int64_t> deadline_ns);
  void draw_if_due(std::int64_t now_ns);
  void draw(std::int64_t now_ns);
  void flush();
  void printer_failed(const std::string& reason);
  // The notice of the LED output in use.
  void set_led_notice(const std::string& output);
  void add_notice(std::string notice);

  MonotonicClock clock_;
  int output_fd_;
  bool keys_from_terminal_;
  bool screen_on_terminal_;
  bool redirected_;
  SignalHandling signals_;
  std::optional<TerminalSession> session_;
  InputReader reader_;
  Decoder decoder_;
  std::optional<std::int64_t> last_byte_ns_;
  bool input_ended_ = false;
  bool keyboard_protocol_answered_ = false;
  bool attributes_answered_ = false;
  KeyQueue keys_;

  std::optional<terminal::Renderer> renderer_;
  FramePacing pacing_;
  CellGrid cells_{};
  ScreenView view_{};
  bool cells_changed_ = false;
  shared::LightMeter light_meter_;
  std::vector<std::string> notices_;
  std::string output_;

  std::unique_ptr<leds::LedOutput> leds_;
  std::unique_ptr<printer::Printer> printer_;
  bool printer_job_open_ = false;
  std::unique_ptr<LedLog> led_log_;
};

}  // namespace pelimora::linux_platform
