#include "platform/linux/linux_host.hpp"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/linux/fd_io.hpp"

namespace pelimora::linux_platform {
namespace {

constexpr std::string_view kLedNoticeStart = "LED output: ";

}  // namespace

LinuxHost::LinuxHost(HostSetup setup, const FrontEndFactory& make_front_end)
    : leds_(std::move(setup.leds)),
      printer_(std::move(setup.printer)),
      led_log_(std::move(setup.led_log)),
      front_end_(make_front_end(HostServices{clock_, signals_, light_meter_, notices_})) {
  signals_.handle_job_control();
  // Shown with the first frame. Without a board nobody asked: it is not written out.
  if (front_end_->has_board()) {
    notices_.push_back(std::string(kLedNoticeStart) +
                       (leds_ ? leds_->description() : "the on-screen board"));
  }
}

LinuxHost::~LinuxHost() {
  if (printer_job_open_) printer_end();
  front_end_.reset();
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
  check_signals();
  return front_end_->poll_key();
}

WaitOutcome LinuxHost::wait_event(std::optional<std::int64_t> deadline_ns) {
  for (;;) {
    check_signals();
    if (const std::optional<WaitOutcome> outcome = front_end_->wait(deadline_ns)) return *outcome;
  }
}

void LinuxHost::show(const ScreenView& view) {
  check_signals();
  // An output may change on its own (a USB module unplugged, then back).
  if (leds_) {
    if (auto now_in_use = leds_->take_new_description()) set_led_notice(*now_in_use);
  }
  front_end_->show(view);
}

void LinuxHost::write_port(std::uint16_t port, std::uint8_t value) {
  check_signals();
  const std::int64_t now = clock_.elapsed_ns();
  light_meter_.record(now, value);
  if (led_log_) {
    if (const auto failure = led_log_->append(now, value)) add_notice("LED log: " + *failure);
  }
  if (leds_) {
    try {
      leds_->write(port, value);
      if (auto now_in_use = leds_->take_new_description()) set_led_notice(*now_in_use);
    } catch (const leds::NoDeviceAtPort& why) {
      leds_.reset();
      set_led_notice(std::string("the on-screen board (auto: ") + why.what() + ")");
    } catch (const leds::DeviceError& error) {
      leds_.reset();
      add_notice(std::string("LED device failed: ") + error.what() + "; going on with the board");
    }
  }
  front_end_->board_changed();
}

void LinuxHost::printer_begin() {
  if (!printer_) {
    add_notice("printer echo goes nowhere: no printer");
    return;
  }
  try {
    printer_->begin_job();
    printer_job_open_ = true;
  } catch (const printer::PrinterError& error) {
    printer_failed(error.what());
  }
}

void LinuxHost::printer_write(std::uint8_t byte) {
  if (!printer_job_open_) return;
  try {
    printer_->write(byte);
  } catch (const printer::PrinterError& error) {
    printer_failed(error.what());
  }
}

void LinuxHost::printer_end() {
  if (!printer_job_open_) return;
  printer_job_open_ = false;
  try {
    printer_->end_job();
  } catch (const printer::PrinterError& error) {
    printer_failed(error.what());
  }
}

void LinuxHost::printer_failed(const std::string& reason) {
  // The printer is kept: the next echo tries again, as a printer set up meanwhile may answer.
  printer_job_open_ = false;
  add_notice("printer echo goes nowhere: " + reason);
}

void LinuxHost::set_led_notice(const std::string& output) {
  // It says what is in use now, so it replaces what it said before.
  std::erase_if(notices_,
                [](const std::string& notice) { return notice.starts_with(kLedNoticeStart); });
  add_notice(std::string(kLedNoticeStart) + output);
}

void LinuxHost::add_notice(std::string notice) {
  if (std::find(notices_.begin(), notices_.end(), notice) != notices_.end()) return;
  if (!front_end_->has_board()) {
    // No board to show it beside: standard error keeps it out of the transcript.
    write_all(STDERR_FILENO, "pelimora: " + notice + "\n");
  }
  notices_.push_back(std::move(notice));
  front_end_->board_changed();
}

}  // namespace pelimora::linux_platform
