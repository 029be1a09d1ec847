#pragma once
// The platform of a real run on Linux: the host part that every front end shares (the monotonic
// clock, the signals, the LED outputs with their light meter and the --led-log file, the printer
// and the notices), with a front end (a terminal, a window) for the screen and the keyboard.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/platform.hpp"
#include "platform/front_end/light_meter.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/linux/front_end.hpp"
#include "platform/linux/led_log.hpp"
#include "platform/linux/output_file.hpp"
#include "platform/linux/signals.hpp"
#include "platform/posix/clock.hpp"
#include "platform/printer/print_queue.hpp"
#include "platform/printer/printer.hpp"
#include "platform/sessions/log_clock.hpp"
#include "platform/sessions/vcd_trace.hpp"

namespace pelimora::linux_platform {

struct HostSetup {
  std::unique_ptr<leds::LedOutput> leds;  // nullptr: the on-screen board alone
  std::unique_ptr<printer::Printer> printer;
  std::unique_ptr<LedLog> led_log;
  std::unique_ptr<OutputFile> recording;  // --record
  std::unique_ptr<OutputFile> led_vcd;    // --led-vcd
};

// Builds the front end once the host's services exist; may throw (the host is then not made).
using FrontEndFactory = std::function<std::unique_ptr<FrontEnd>(const HostServices&)>;

class LinuxHost final : public Platform {
 public:
  LinuxHost(HostSetup setup, const FrontEndFactory& make_front_end);
  // Closes the run if close() was not called.
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  std::int64_t elapsed_ns() override { return clock_.elapsed_ns(); }
  TimeOfDay time_of_day() override { return posix::local_time_of_day(); }
  std::optional<KeyEvent> poll_event() override;
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override;
  bool console_redirected() override { return front_end_->redirected(); }
  bool input_ended() override { return front_end_->input_ended(); }
  void show(const ScreenView& view) override;
  void bell() override { front_end_->bell(); }
  void transcript_glyph(std::uint8_t code) override { front_end_->transcript_glyph(code); }
  void transcript_line_break() override { front_end_->transcript_line_break(); }
  void write_port(std::uint16_t port, std::uint8_t value) override;
  void printer_begin() override;
  void printer_write(std::uint8_t byte) override;
  void printer_end() override;
  // At the end of the run: see FrontEnd::finish_output.
  int finish_output() { return front_end_->finish_output(); }
  // The end of the run: ends an open print job, lets the front end put back the screen and the
  // keyboard, then gives the print jobs the printer's time limit to go out, unless a termination
  // signal ended the run or comes meanwhile. Returns that signal, or 0. The devices are released
  // with the host.
  int close();

  // The LED log and trace take their times from the host's clock, the wall clock since the start;
  // in a replay, from the replay's clock (nullptr: the host's again).
  void time_logs_by(sessions::LogClock* replay_clock) { replay_clock_ = replay_clock; }
  // A line of the session's recording, if there is one.
  void record(const std::string& line);
  // The LED trace's last time, at the end of the run.
  void end_led_trace();
  // Shows the notice with the board, then waits for a key press or the end of the input (a
  // window closed): a replay's last screen stays for the viewer in a front end that goes at the
  // end.
  void hold_with_notice(const std::string& notice);

 private:
  // What every platform call serves first: the signals (a termination request unwinds the run
  // from here), the LED log's lines that are due, the printer's failures and the LED output's
  // change of what is in use.
  void serve();
  // The notice of the LED output, when what is in use changed (auto's choice at its first write,
  // a USB module unplugged, then back).
  void take_led_output_change();
  void check_signals();
  // A stop and a continuation of the process (job control), served between two platform calls.
  void serve_job_control();
  void take_printer_failures();
  // At the end: the print jobs still to go out.
  void finish_printing();
  // Writes the LED log's waiting lines once their time has come.
  void flush_led_log_when_due();
  // The notice of the LED output in use.
  void set_led_notice(const std::string& output);
  void add_notice(std::string notice);
  void trace_leds(const std::string& text);
  std::int64_t log_time_ns() {
    return replay_clock_ != nullptr ? replay_clock_->log_time_ns() : clock_.elapsed_ns();
  }

  posix::MonotonicClock clock_;
  SignalHandling signals_;
  front_end::LightMeter light_meter_;
  std::vector<std::string> notices_;
  std::unique_ptr<leds::LedOutput> leds_;
  std::unique_ptr<printer::PrintQueue> printer_;
  bool printer_job_open_ = false;
  std::unique_ptr<LedLog> led_log_;
  std::optional<std::int64_t> led_log_flush_at_;  // when the waiting lines are due
  std::unique_ptr<OutputFile> recording_;
  std::unique_ptr<OutputFile> led_vcd_;
  sessions::VcdTrace vcd_trace_;
  sessions::LogClock* replay_clock_ = nullptr;
  bool closed_ = false;
  // Last: it goes first, while the signals it registered with are still there.
  std::unique_ptr<FrontEnd> front_end_;
};

}  // namespace pelimora::linux_platform
