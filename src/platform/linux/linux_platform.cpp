#include "platform/linux/linux_platform.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/linux/fd_io.hpp"
#include "platform/terminal/screen_dump.hpp"
#include "platform/terminal/utf8.hpp"

namespace pelimora::linux_platform {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// How long the terminal may take to answer the keyboard protocol query.
constexpr std::int64_t kQueryTimeoutNs = 100 * kNsPerMs;
constexpr std::size_t kTranscriptFlushSize = 64 * 1024;
constexpr std::int64_t kEarlyWakeDivisor = 500;
constexpr std::string_view kLedNoticeStart = "LED output: ";

std::optional<std::int64_t> earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

std::optional<TerminalSession> open_session(int input_fd, int output_fd, bool keys_from_terminal,
                                            bool screen_on_terminal) {
  if (screen_on_terminal)
    return std::optional<TerminalSession>(std::in_place, output_fd, keys_from_terminal, output_fd);
  if (keys_from_terminal) return std::optional<TerminalSession>(std::in_place, input_fd, true, -1);
  return std::nullopt;
}

}  // namespace

LinuxPlatform::LinuxPlatform(LinuxPlatformSetup setup)
    : output_fd_(setup.output_fd),
      keys_from_terminal_(::isatty(setup.input_fd) == 1),
      screen_on_terminal_(::isatty(setup.output_fd) == 1),
      redirected_(!keys_from_terminal_ || !screen_on_terminal_),
      session_(
          open_session(setup.input_fd, setup.output_fd, keys_from_terminal_, screen_on_terminal_)),
      reader_(setup.input_fd),
      decoder_(keys_from_terminal_ ? Decoder(terminal::KeyDecoder{})
                                   : Decoder(terminal::PipedInputDecoder{})),
      keys_(!keys_from_terminal_),
      leds_(std::move(setup.leds)),
      printer_(std::move(setup.printer)),
      led_log_(std::move(setup.led_log)) {
  if (session_) {
    signals_.set_emergency_restore(screen_on_terminal_ ? output_fd_ : setup.input_fd,
                                   &session_->saved_modes(), session_->restore_bytes());
  }
  if (screen_on_terminal_) {
    renderer_.emplace(setup.color_depth);
    const auto [rows, columns] = session_->size();
    renderer_->resize(rows, columns);
  }
  if (keys_from_terminal_ && screen_on_terminal_) start_keyboard_protocol();
  if (screen_on_terminal_) {
    set_led_notice(leds_ ? leds_->description() : "the on-screen board");
  }
}

LinuxPlatform::~LinuxPlatform() {
  if (printer_job_open_) printer_end();
  if (screen_on_terminal_) {
    signals_.set_emergency_restore(-1, nullptr, {});
    session_->leave();
    // The program's ending leaves its screen as it is: it stays readable above
    // the prompt.
    if (view_.cells != nullptr) write_all(output_fd_, terminal::screen_dump(cells_));
  } else {
    flush();
  }
}

void LinuxPlatform::start_keyboard_protocol() {
  // Ask for the keyboard protocol's flags, then for the primary attributes,
  // which every terminal answers: an answer to the second without one to the
  // first means no support.
  write_all(output_fd_, "\x1b[?u\x1b[c");
  const std::int64_t deadline = clock_.elapsed_ns() + kQueryTimeoutNs;
  while (!attributes_answered_ && !input_ended_ && clock_.elapsed_ns() < deadline) {
    block(deadline);
    take_input(clock_.elapsed_ns());
  }
  if (keyboard_protocol_answered_) {
    session_->push_keyboard_flags();
    signals_.set_emergency_restore(output_fd_, &session_->saved_modes(), session_->restore_bytes());
  }
}

void LinuxPlatform::check_signals() {
  if (const int signal_number = signals_.termination_signal(); signal_number != 0) {
    throw TerminationRequested{signal_number};
  }
  if (signals_.take_resize() && renderer_) {
    const auto [rows, columns] = session_->size();
    renderer_->resize(rows, columns);
    pacing_.change(clock_.elapsed_ns());
  }
}

void LinuxPlatform::take_input(std::int64_t now_ns) {
  terminal::DecodedInput decoded;
  if (reader_.has_news()) {
    std::string bytes;
    input_ended_ = reader_.take(bytes) || input_ended_;
    if (!bytes.empty()) {
      std::visit([&](auto& decoder) { decoder.feed(bytes, decoded); }, decoder_);
      last_byte_ns_ = now_ns;
    }
  }
  if (auto* keys = std::get_if<terminal::KeyDecoder>(&decoder_); keys && keys->awaiting_more()) {
    // A lone Escape is the Escape key once nothing has followed it in time.
    if (input_ended_ ||
        (last_byte_ns_ && now_ns - *last_byte_ns_ >= terminal::kEscapeTimeoutMs * kNsPerMs)) {
      keys->timeout(decoded);
    }
  }
  take_decoded(decoded);
}

void LinuxPlatform::take_decoded(terminal::DecodedInput& decoded) {
  for (const KeyEvent& key : decoded.keys) keys_.push(key);
  for (int i = 0; i < decoded.dropped_characters; ++i) bell();
  if (decoded.kitty_flags) keyboard_protocol_answered_ = true;
  if (decoded.primary_attributes) attributes_answered_ = true;
}

std::optional<std::int64_t> LinuxPlatform::escape_deadline() const {
  const auto* keys = std::get_if<terminal::KeyDecoder>(&decoder_);
  if (keys == nullptr || !keys->awaiting_more() || !last_byte_ns_) return std::nullopt;
  return *last_byte_ns_ + terminal::kEscapeTimeoutMs * kNsPerMs;
}

std::optional<KeyEvent> LinuxPlatform::poll_event() {
  check_signals();
  const std::int64_t now = clock_.elapsed_ns();
  take_input(now);
  draw_if_due(now);
  return keys_.poll();
}

WaitOutcome LinuxPlatform::wait_event(std::optional<std::int64_t> deadline_ns) {
  check_signals();
  take_input(clock_.elapsed_ns());
  if (keys_.ready_for_wait()) return WaitOutcome::Ready;
  for (;;) {
    // A timed wait still runs its time when the input has ended; only a wait
    // for a key that can no longer come ends the run.
    if (input_ended_ && keys_.empty() && !deadline_ns) {
      flush();
      return WaitOutcome::InputEnded;
    }
    const std::int64_t now = clock_.elapsed_ns();
    if (deadline_ns && now >= *deadline_ns) return WaitOutcome::Ready;
    // A wait that lasts past the next frame's time shows the screen now rather than then; a
    // shorter one leaves it to that time, so that quick waits do not raise the frame rate.
    const std::optional<std::int64_t> frame_time = pacing_.due_time();
    if (renderer_ && frame_time && (!deadline_ns || *deadline_ns >= *frame_time)) {
      draw(now);
      continue;
    }
    flush();
    block(earliest(earliest(deadline_ns, pacing_.due_time()), escape_deadline()));
    check_signals();
    take_input(clock_.elapsed_ns());
    if (!keys_.empty()) return WaitOutcome::Ready;
  }
}

void LinuxPlatform::block(std::optional<std::int64_t> deadline_ns) {
  std::array<pollfd, 2> fds{{{signals_.wake_fd(), POLLIN, 0}, {reader_.ready_fd(), POLLIN, 0}}};
  const nfds_t count = input_ended_ ? 1 : 2;
  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (deadline_ns) {
    std::int64_t left = std::max<std::int64_t>(0, *deadline_ns - clock_.elapsed_ns());
    // The kernel lets a poll timeout run late by a thousandth of its length (1 ms on a second):
    // wake a little early instead, and the caller's next, short wait ends on time.
    left -= left / kEarlyWakeDivisor;
    timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    timeout_pointer = &timeout;
  }
  if (::ppoll(fds.data(), count, timeout_pointer, nullptr) > 0 && fds[0].revents != 0) {
    signals_.drain_wake_fd();
  }
}

void LinuxPlatform::show(const ScreenView& view) {
  check_signals();
  if (!screen_on_terminal_ || view.cells == nullptr) return;
  const bool cells_differ = view_.cells == nullptr || *view.cells != cells_;
  const bool cursor_differs = view.cursor_row != view_.cursor_row ||
                              view.cursor_column != view_.cursor_column ||
                              view.cursor != view_.cursor;
  if (!cells_differ && !cursor_differs) return;
  if (cells_differ) cells_ = *view.cells;
  view_ = view;
  view_.cells = &cells_;
  cells_changed_ = cells_changed_ || cells_differ;
  const std::int64_t now = clock_.elapsed_ns();
  if (pacing_.change(now)) draw(now);
}

void LinuxPlatform::draw_if_due(std::int64_t now_ns) {
  if (renderer_ && pacing_.due(now_ns)) draw(now_ns);
}

void LinuxPlatform::draw(std::int64_t now_ns) {
  terminal::Frame frame;
  frame.cells = &cells_;
  frame.cursor_row = view_.cursor_row;
  frame.cursor_column = view_.cursor_column;
  frame.cursor = view_.cursor;
  frame.led_brightness = light_meter_.take(now_ns);
  frame.notices = notices_;
  // What a crash prints is ready before the screen it shows is on the terminal.
  if (cells_changed_) {
    signals_.set_last_screen(terminal::screen_dump(cells_));
    cells_changed_ = false;
  }
  renderer_->render(frame, output_);
  flush();
  pacing_.drawn(now_ns);
  // A frame that mixed an old byte with a new one is followed by one that shows them as they stay.
  if (!light_meter_.settled()) pacing_.change(now_ns);
}

void LinuxPlatform::flush() {
  write_all(output_fd_, output_);
  output_.clear();
}

void LinuxPlatform::bell() {
  if (!screen_on_terminal_) return;
  output_ += '\a';
  flush();
}

void LinuxPlatform::transcript_glyph(std::uint8_t code) {
  if (screen_on_terminal_) return;
  output_ += terminal::utf8_of_cp437(code);
  if (output_.size() >= kTranscriptFlushSize) flush();
}

void LinuxPlatform::transcript_line_break() {
  if (screen_on_terminal_) return;
  output_ += '\n';
}

void LinuxPlatform::write_port(std::uint16_t port, std::uint8_t value) {
  check_signals();
  const std::int64_t now = clock_.elapsed_ns();
  light_meter_.record(now, value);
  if (led_log_) led_log_->append(now, value);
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
  if (renderer_ && pacing_.change(now)) draw(now);
}

void LinuxPlatform::printer_begin() {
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

void LinuxPlatform::printer_write(std::uint8_t byte) {
  if (!printer_job_open_) return;
  try {
    printer_->write(byte);
  } catch (const printer::PrinterError& error) {
    printer_failed(error.what());
  }
}

void LinuxPlatform::printer_end() {
  if (!printer_job_open_) return;
  printer_job_open_ = false;
  try {
    printer_->end_job();
  } catch (const printer::PrinterError& error) {
    printer_failed(error.what());
  }
}

void LinuxPlatform::printer_failed(const std::string& reason) {
  // The printer is kept: the next echo tries again, as a printer set up meanwhile may answer.
  printer_job_open_ = false;
  add_notice("printer echo goes nowhere: " + reason);
}

void LinuxPlatform::set_led_notice(const std::string& output) {
  // It says what is in use now, so it replaces what it said before.
  std::erase_if(notices_,
                [](const std::string& notice) { return notice.starts_with(kLedNoticeStart); });
  add_notice(std::string(kLedNoticeStart) + output);
}

void LinuxPlatform::add_notice(std::string notice) {
  if (std::find(notices_.begin(), notices_.end(), notice) != notices_.end()) return;
  if (!screen_on_terminal_) {
    // No board to show it beside: standard error keeps it out of the
    // transcript.
    write_all(STDERR_FILENO, "pelimora: " + notice + "\n");
  }
  notices_.push_back(std::move(notice));
  pacing_.change(clock_.elapsed_ns());
}

}  // namespace pelimora::linux_platform
