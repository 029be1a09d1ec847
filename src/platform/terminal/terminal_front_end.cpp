#include "platform/terminal/terminal_front_end.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "platform/front_end/deadlines.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/posix/fd_io.hpp"
#include "platform/terminal/screen_dump.hpp"

namespace pelimora::terminal {
namespace {

using linux_platform::TerminalSession;
using posix::write_all;

constexpr std::int64_t kNsPerMs = 1'000'000;
// How long the terminal may take to answer the keyboard protocol query.
constexpr std::int64_t kQueryTimeoutNs = 100 * kNsPerMs;
constexpr std::size_t kTranscriptFlushSize = 64 * 1024;

std::optional<TerminalSession> open_session(int input_fd, int output_fd, bool keys_from_terminal,
                                            bool screen_on_terminal) {
  if (screen_on_terminal)
    return std::optional<TerminalSession>(std::in_place, output_fd, keys_from_terminal, output_fd);
  if (keys_from_terminal) return std::optional<TerminalSession>(std::in_place, input_fd, true, -1);
  return std::nullopt;
}

}  // namespace

ColorDepth color_depth_of(const char* term, const char* colorterm) {
  const std::string_view colors = colorterm != nullptr ? colorterm : "";
  if (colors == "truecolor" || colors == "24bit") return ColorDepth::TrueColor;
  const std::string_view name = term != nullptr ? term : "";
  if (name.find("256color") != std::string_view::npos) return ColorDepth::Palette256;
  return ColorDepth::Basic;
}

TerminalFrontEnd::TerminalFrontEnd(const linux_platform::HostServices& host,
                                   const TerminalSetup& setup)
    : host_(host),
      output_fd_(setup.output_fd),
      keys_from_terminal_(::isatty(setup.input_fd) == 1),
      screen_on_terminal_(::isatty(setup.output_fd) == 1),
      redirected_(!keys_from_terminal_ || !screen_on_terminal_),
      session_(
          open_session(setup.input_fd, setup.output_fd, keys_from_terminal_, screen_on_terminal_)),
      reader_(setup.input_fd),
      decoder_(keys_from_terminal_ ? Decoder(KeyDecoder{}) : Decoder(PipedInputDecoder{})),
      escape_timing_(setup.escape_delay_ms),
      keys_(!keys_from_terminal_) {
  set_emergency_restore();
  if (screen_on_terminal_) {
    renderer_.emplace(setup.color_depth);
    const auto [rows, columns] = session_->size();
    renderer_->resize(rows, columns);
    // The board's first notice is shown with the first frame.
    pacing_.change(now());
  }
  if (keys_from_terminal_ && screen_on_terminal_) start_keyboard_protocol();
}

TerminalFrontEnd::~TerminalFrontEnd() {
  if (screen_on_terminal_) {
    host_.signals.set_emergency_restore(-1, nullptr, {});
    // A run ended while stopped or in the background gave the terminal back already, and the
    // shell is drawing on it: nothing more is written there.
    const bool held = session_->held();
    session_->leave();
    // The program's ending leaves its screen as it is: it stays readable above
    // the prompt.
    if (held && screen_.received()) posix::write_all(output_fd_, screen_dump(screen_.cells()));
  } else {
    flush();
  }
}

void TerminalFrontEnd::start_keyboard_protocol() {
  // Ask for the keyboard protocol's flags, then for the primary attributes,
  // which every terminal answers: an answer to the second without one to the
  // first means no support.
  posix::write_all(output_fd_, "\x1b[?u\x1b[c");
  const std::int64_t deadline = now() + kQueryTimeoutNs;
  while (!attributes_answered_ && !input_ended_ && now() < deadline) {
    block(deadline);
    take_input(now());
  }
  if (keyboard_protocol_answered_) {
    session_->push_keyboard_flags();
    escape_timing_.set_unambiguous();
    set_emergency_restore();
  }
}

void TerminalFrontEnd::set_emergency_restore() {
  if (!session_) return;
  if (!session_->held()) {
    host_.signals.set_emergency_restore(-1, nullptr, {});
    return;
  }
  host_.signals.set_emergency_restore(session_->terminal_fd(), &session_->saved_modes(),
                                      session_->restore_bytes());
}

void TerminalFrontEnd::release_terminal() {
  if (!session_) return;
  flush();
  session_->release();
  set_emergency_restore();
}

bool TerminalFrontEnd::retake_terminal() {
  if (!session_) return true;
  if (!session_->in_foreground()) return false;
  session_->retake();
  set_emergency_restore();
  // The terminal was the shell's meanwhile, and may have changed its size: everything again.
  terminal_resized();
  return true;
}

void TerminalFrontEnd::terminal_resized() {
  if (!renderer_) return;
  const auto [rows, columns] = session_->size();
  renderer_->resize(rows, columns);
  pacing_.change(now());
}

void TerminalFrontEnd::take_input(std::int64_t now_ns) {
  DecodedInput decoded;
  if (keys_.has_room() && reader_.has_news()) {
    std::string bytes;
    input_ended_ = reader_.take(bytes) || input_ended_;
    if (!bytes.empty()) {
      std::visit([&](auto& decoder) { decoder.feed(bytes, decoded); }, decoder_);
      escape_timing_.bytes_received(now_ns);
    }
  }
  if (auto* keys = std::get_if<KeyDecoder>(&decoder_); keys && keys->awaiting_more()) {
    // A lone Escape is the Escape key once nothing has followed it in time.
    if (input_ended_ || escape_timing_.due(true, now_ns)) keys->timeout(decoded);
  }
  take_decoded(decoded);
}

void TerminalFrontEnd::take_decoded(DecodedInput& decoded) {
  for (const KeyEvent& key : decoded.keys) keys_.push(key);
  for (int i = 0; i < decoded.dropped_characters; ++i) bell();
  if (decoded.kitty_flags) keyboard_protocol_answered_ = true;
  if (decoded.primary_attributes) attributes_answered_ = true;
}

std::optional<std::int64_t> TerminalFrontEnd::escape_deadline() const {
  const auto* keys = std::get_if<KeyDecoder>(&decoder_);
  return escape_timing_.deadline(keys != nullptr && keys->awaiting_more());
}

std::optional<KeyEvent> TerminalFrontEnd::poll_key() {
  const std::int64_t now_ns = now();
  // One batch of input for each round of looks that ends with no key: the program looks until
  // none is left, and under a flood of keys new ones would never stop coming.
  if (keys_.empty() && !batch_taken_) {
    take_input(now_ns);
    batch_taken_ = true;
  }
  draw_if_due(now_ns);
  std::optional<KeyEvent> key = keys_.poll();
  if (!key) batch_taken_ = false;
  return key;
}

std::optional<WaitOutcome> TerminalFrontEnd::wait(std::optional<std::int64_t> deadline_ns) {
  if (output_gone_) return WaitOutcome::InputEnded;
  take_input(now());
  if (keys_.ready_for_wait()) return WaitOutcome::Ready;
  for (;;) {
    // A timed wait still runs its time when the input has ended; only a wait
    // for a key that can no longer come ends the run.
    if (input_ended_ && keys_.empty() && !deadline_ns) {
      flush();
      return WaitOutcome::InputEnded;
    }
    const std::int64_t now_ns = now();
    if (deadline_ns && now_ns >= *deadline_ns) return WaitOutcome::Ready;
    // A wait that lasts past the next frame's time shows the screen now rather than then; a
    // shorter one leaves it to that time, so that quick waits do not raise the frame rate.
    const std::optional<std::int64_t> frame_time = pacing_.due_time();
    if (renderer_ && frame_time && (!deadline_ns || *deadline_ns >= *frame_time)) {
      draw(now_ns);
      continue;
    }
    flush();
    block(front_end::earliest(front_end::earliest(deadline_ns, pacing_.due_time()),
                              escape_deadline()));
    return std::nullopt;
  }
}

void TerminalFrontEnd::block(std::optional<std::int64_t> deadline_ns) {
  linux_platform::block_until(host_, input_ended_ ? -1 : reader_.ready_fd(), deadline_ns);
}

void TerminalFrontEnd::show(const ScreenView& view) {
  if (!screen_on_terminal_ || !screen_.take(view)) return;
  const std::int64_t now_ns = now();
  if (pacing_.change(now_ns)) draw(now_ns);
}

void TerminalFrontEnd::board_changed() {
  const std::int64_t now_ns = now();
  if (renderer_ && pacing_.change(now_ns)) draw(now_ns);
}

void TerminalFrontEnd::draw_if_due(std::int64_t now_ns) {
  if (renderer_ && pacing_.due(now_ns)) draw(now_ns);
}

void TerminalFrontEnd::draw(std::int64_t now_ns) {
  Frame frame;
  const ScreenView& view = screen_.view();
  frame.cells = view.cells;
  frame.cursor_row = view.cursor_row;
  frame.cursor_column = view.cursor_column;
  frame.cursor = view.cursor;
  frame.led_brightness = host_.led_light.take(now_ns);
  frame.notices = host_.notices;
  // What a crash prints is ready before the screen it shows is on the terminal.
  if (screen_.take_cells_changed()) host_.signals.set_last_screen(screen_dump(screen_.cells()));
  renderer_->render(frame, output_);
  flush();
  pacing_.drawn(now_ns);
  // A frame that mixed an old byte with a new one is followed by one that shows them as they stay.
  if (!host_.led_light.settled()) pacing_.change(now_ns);
}

void TerminalFrontEnd::flush() {
  // Redirected output that cannot be written any more ends the run as the end of the input does:
  // a reader that quit is an ending like any other, another failure (a full disk) is reported at
  // the end. A terminal that goes away sends SIGHUP.
  if (!output_gone_) {
    const int error = posix::write_all(output_fd_, output_);
    if (error != 0 && !screen_on_terminal_) {
      output_gone_ = true;
      if (error != EPIPE) output_error_ = error;
    }
  }
  output_.clear();
}

int TerminalFrontEnd::finish_output() {
  if (!screen_on_terminal_) flush();
  return output_error_;
}

void TerminalFrontEnd::bell() {
  if (!screen_on_terminal_) return;
  output_ += '\a';
  flush();
}

void TerminalFrontEnd::transcript_glyph(std::uint8_t code) {
  if (screen_on_terminal_ || output_gone_) return;
  output_ += front_end::utf8_of_cp437(code);
  if (output_.size() >= kTranscriptFlushSize) flush();
}

void TerminalFrontEnd::transcript_line_break() {
  if (screen_on_terminal_) return;
  output_ += '\n';
}

}  // namespace pelimora::terminal
