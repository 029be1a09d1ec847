#include "platform/linux/linux_host.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "platform/posix/fd_io.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::linux_platform {
namespace {

// What the LED output's notice starts with, which tells it from the others.
constexpr const char* kLedNoticeStart = N_("LED output: ");
// The LED trace counts microseconds.
constexpr std::int64_t kNsPerMicrosecond = 1000;

}  // namespace

LinuxHost::LinuxHost(HostSetup setup, const FrontEndFactory& make_front_end)
    : leds_(std::move(setup.leds)),
      printer_(setup.printer ? std::make_unique<printer::PrintQueue>(std::move(setup.printer),
                                                                     [this] { signals_.wake(); })
                             : nullptr),
      led_log_(std::move(setup.led_log)),
      recording_(std::move(setup.recording)),
      led_vcd_(std::move(setup.led_vcd)),
      front_end_(make_front_end(HostServices{clock_, signals_, light_meter_, notices_})) {
  signals_.handle_job_control();
  // Its waits wake for the output's own changes (a USB module unplugged, then back): the notice
  // changes with the next frame even while the program waits for a key and writes no LED byte.
  // The output goes before the signals' wake-up, so the thread that calls this never outlives it.
  if (leds_) leds_->on_description_changed([this] { signals_.wake(); });
  // Everything is set up: only now may an existing log lose what it held.
  if (led_log_) led_log_->start();
  // Shown with the first frame. Without a board nobody asked: it is not written out.
  if (front_end_->has_board()) {
    notices_.push_back(std::string(_(kLedNoticeStart)) +
                       (leds_ ? leds_->description() : _("the on-screen board")));
  }
  trace_leds(sessions::VcdTrace::header(PELIMORA_VERSION));
}

LinuxHost::~LinuxHost() {
  close();
}

int LinuxHost::close() {
  if (closed_) return 0;
  closed_ = true;
  if (printer_job_open_) printer_end();
  front_end_.reset();
  finish_printing();
  // The screen is given back: standard error is where a last failure can still be read.
  if (led_log_) {
    if (const auto failure = led_log_->flush()) {
      posix::write_all(STDERR_FILENO,
                       "pelimora: " + translation::fill(_("LED log: %s"), {*failure}) + "\n");
    }
  }
  return signals_.termination_signal();
}

void LinuxHost::finish_printing() {
  if (!printer_) return;
  const HostServices host{clock_, signals_, light_meter_, notices_};
  const std::int64_t deadline =
      clock_.elapsed_ns() +
      std::chrono::duration_cast<std::chrono::nanoseconds>(printer::kJobTimeLimit).count();
  bool told = false;
  while (printer_->unfinished() > 0 && signals_.termination_signal() == 0 &&
         clock_.elapsed_ns() < deadline) {
    if (!told) {
      posix::write_all(
          STDERR_FILENO,
          "pelimora: " +
              translation::fill(_("sending the printer echo to %s (at most %s s; Ctrl+C gives up)"),
                                {printer_->description(),
                                 std::to_string(printer::kJobTimeLimit.count() / 1000)}) +
              "\n");
      told = true;
    }
    block_until(host, -1, deadline);
  }
  for (const std::string& failure : printer_->take_failures()) {
    posix::write_all(STDERR_FILENO,
                     "pelimora: " + translation::fill(_("printer echo: %s"), {failure}) + "\n");
  }
  if (const std::size_t left = printer_->unfinished(); left > 0) {
    posix::write_all(STDERR_FILENO,
                     "pelimora: " +
                         translation::fill(
                             _("printer echo: %s job(s) not printed: %s did not take them in time"),
                             {std::to_string(left), printer_->description()}) +
                         "\n");
  }
  printer_.reset();
}

void LinuxHost::flush_led_log_when_due() {
  if (!led_log_flush_at_ || clock_.elapsed_ns() < *led_log_flush_at_) return;
  led_log_flush_at_.reset();
  if (const auto failure = led_log_->flush()) {
    add_notice(translation::fill(_("LED log: %s"), {*failure}));
  }
}

void LinuxHost::serve() {
  check_signals();
  flush_led_log_when_due();
  take_printer_failures();
  take_led_output_change();
}

void LinuxHost::take_led_output_change() {
  if (!leds_) return;
  if (auto now_in_use = leds_->take_new_description()) set_led_notice(*now_in_use);
}

void LinuxHost::check_signals() {
  serve_job_control();
  if (const int signal_number = signals_.termination_signal(); signal_number != 0) {
    throw TerminationRequested{signal_number};
  }
  if (signals_.take_resize()) front_end_->terminal_resized();
}

void LinuxHost::serve_job_control() {
  if (signals_.take_stop_request()) {
    front_end_->release_terminal();
    SignalHandling::stop_for_job_control();
  }
  if (!signals_.take_continued()) return;
  // Continued in the background (bg), the process stops again as a background job that touches
  // the terminal is stopped, until fg brings it to the foreground and continues it once more.
  while (!front_end_->retake_terminal() && signals_.termination_signal() == 0) {
    SignalHandling::stop_until_foreground();
    signals_.wait_for_signal();
    // The continuation that ended this stop is served here, by the next turn.
    signals_.take_continued();
  }
}

std::optional<KeyEvent> LinuxHost::poll_event() {
  serve();
  return front_end_->poll_key();
}

WaitOutcome LinuxHost::wait_event(std::optional<std::int64_t> deadline_ns) {
  for (;;) {
    serve();
    // The log's lines are written on time even while the program waits for a key: the wait
    // wakes for them, then goes on (a key that came meanwhile ends the next step at once).
    const bool flush_first =
        led_log_flush_at_ && (!deadline_ns || *led_log_flush_at_ < *deadline_ns);
    const auto outcome = front_end_->wait(flush_first ? led_log_flush_at_ : deadline_ns);
    if (!outcome) continue;
    if (!flush_first || clock_.elapsed_ns() < *led_log_flush_at_) return *outcome;
  }
}

void LinuxHost::show(const ScreenView& view) {
  serve();
  front_end_->show(view);
}

void LinuxHost::write_port(std::uint16_t port, std::uint8_t value) {
  serve();
  const std::int64_t now = clock_.elapsed_ns();
  light_meter_.record(now, value);
  const std::int64_t log_now = log_time_ns();
  if (led_log_) {
    if (const auto failure = led_log_->append(log_now, value)) {
      add_notice(translation::fill(_("LED log: %s"), {*failure}));
    }
    // Written within the interval of the host's own clock, whatever clock a replay's lines show.
    if (led_log_->has_pending() && !led_log_flush_at_) {
      led_log_flush_at_ = now + LedLog::kFlushIntervalNs;
    }
    flush_led_log_when_due();
  }
  if (led_vcd_) trace_leds(vcd_trace_.change(log_now / kNsPerMicrosecond, value));
  if (leds_) {
    try {
      leds_->write(port, value);
      take_led_output_change();
    } catch (const leds::NoDeviceAtPort& why) {
      leds_.reset();
      set_led_notice(translation::fill(_("the on-screen board (auto: %s)"), {why.what()}));
    } catch (const leds::DeviceError& error) {
      leds_.reset();
      add_notice(
          translation::fill(_("LED device failed: %s; going on with the board"), {error.what()}));
    }
  }
  front_end_->board_changed();
}

void LinuxHost::record(const std::string& line) {
  if (!recording_) return;
  if (const auto failure = recording_->append(line))
    add_notice(translation::fill(_("recording: %s"), {*failure}));
}

void LinuxHost::trace_leds(const std::string& text) {
  if (!led_vcd_ || text.empty()) return;
  if (const auto failure = led_vcd_->append(text))
    add_notice(translation::fill(_("LED trace: %s"), {*failure}));
}

void LinuxHost::end_led_trace() {
  trace_leds(vcd_trace_.end(log_time_ns() / kNsPerMicrosecond));
}

void LinuxHost::hold_with_notice(const std::string& notice) {
  add_notice(notice);
  for (;;) {
    if (const auto key = poll_event()) {
      // The release of the key that ended the replay does not end the wait.
      if (key->pressed) return;
    } else if (wait_event(std::nullopt) == WaitOutcome::InputEnded) {
      return;
    }
  }
}

void LinuxHost::printer_begin() {
  if (!printer_) {
    add_notice(_("printer echo goes nowhere: no printer"));
    return;
  }
  printer_->begin_job();
  printer_job_open_ = true;
}

void LinuxHost::printer_write(std::uint8_t byte) {
  if (printer_job_open_) printer_->write(byte);
}

void LinuxHost::printer_end() {
  if (!printer_job_open_) return;
  printer_job_open_ = false;
  printer_->end_job();
}

void LinuxHost::take_printer_failures() {
  if (!printer_) return;
  // The printer is kept: the next echo tries again, as a printer set up meanwhile may answer.
  for (const std::string& failure : printer_->take_failures()) {
    add_notice(translation::fill(_("printer echo goes nowhere: %s"), {failure}));
  }
}

void LinuxHost::set_led_notice(const std::string& output) {
  // It says what is in use now, so it replaces what it said before.
  std::erase_if(notices_,
                [](const std::string& notice) { return notice.starts_with(_(kLedNoticeStart)); });
  add_notice(std::string(_(kLedNoticeStart)) + output);
}

void LinuxHost::add_notice(std::string notice) {
  if (std::find(notices_.begin(), notices_.end(), notice) != notices_.end()) return;
  if (!front_end_->has_board()) {
    // No board to show it beside: standard error keeps it out of the transcript.
    posix::write_all(STDERR_FILENO, "pelimora: " + notice + "\n");
  }
  notices_.push_back(std::move(notice));
  front_end_->board_changed();
}

}  // namespace pelimora::linux_platform
