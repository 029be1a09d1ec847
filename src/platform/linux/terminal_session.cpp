#include "platform/linux/terminal_session.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/fd_io.hpp"
#include "platform/posix/resource_error.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::linux_platform {
namespace {

// Save the title, enter the alternate screen, hide the cursor, clear.
constexpr std::string_view kEnter = "\x1b[22;0t\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Flags 31 of the keyboard protocol: disambiguate, event types, alternate keys, all keys as
// escape codes, associated text.
constexpr std::string_view kPushKeyboardFlags = "\x1b[>31u";
constexpr std::string_view kPopKeyboardFlags = "\x1b[<u";
// Default colours, default cursor shape, visible cursor, line wrapping, main screen, old title.
constexpr std::string_view kLeave = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l\x1b[23;0t";

}  // namespace

TerminalSession::TerminalSession(int modes_fd, bool keys_from_terminal, int screen_fd)
    : modes_fd_(modes_fd), keys_from_terminal_(keys_from_terminal), screen_fd_(screen_fd) {
  if (::tcgetattr(modes_fd_, &saved_) != 0) {
    throw posix::resource_error(_("cannot read the terminal's modes (tcgetattr)"), errno);
  }
  const termios raw = raw_modes();
  ::tcsetattr(modes_fd_, TCSADRAIN, &raw);
  if (screen_fd_ >= 0) posix::write_all(screen_fd_, kEnter);
}

termios TerminalSession::raw_modes() const {
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | INLCR | IGNCR | ISTRIP);
  // The screen's renderer places every cell itself; a terminal that only gives the keys still
  // shows other text (pelimora | tee), whose line feeds must start new lines.
  if (screen_fd_ >= 0) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  if (keys_from_terminal_) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_cflag |= CS8;
  // Reads block for one byte; the input thread only reads after poll says a byte is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

TerminalSession::~TerminalSession() {
  leave();
}

void TerminalSession::push_keyboard_flags() {
  posix::write_all(screen_fd_, kPushKeyboardFlags);
  keyboard_flags_pushed_ = true;
}

std::string TerminalSession::restore_bytes() const {
  std::string bytes;
  // The alternate screen has its own flag stack: pop there, before leaving it.
  if (keyboard_flags_pushed_) bytes += kPopKeyboardFlags;
  if (screen_fd_ >= 0) bytes += kLeave;
  return bytes;
}

std::pair<int, int> TerminalSession::size() const {
  winsize size{};
  if (::ioctl(screen_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return {25, 80};
  }
  return {size.ws_row, size.ws_col};
}

void TerminalSession::leave() {
  if (left_) return;
  if (!released_) give_back();
  left_ = true;
}

void TerminalSession::give_back() {
  if (screen_fd_ >= 0) posix::write_all(screen_fd_, restore_bytes());
  // Flushing drops key events still unread (a release in the protocol just popped), which the
  // shell would otherwise show as stray text.
  ::tcsetattr(modes_fd_, TCSAFLUSH, &saved_);
}

void TerminalSession::release() {
  if (!held()) return;
  give_back();
  released_ = true;
}

void TerminalSession::retake() {
  if (left_) return;
  if (released_) {
    ::tcgetattr(modes_fd_, &saved_);
  } else if (screen_fd_ >= 0) {
    posix::write_all(screen_fd_, restore_bytes());
  }
  released_ = false;
  const termios raw = raw_modes();
  ::tcsetattr(modes_fd_, TCSADRAIN, &raw);
  if (screen_fd_ < 0) return;
  posix::write_all(screen_fd_, kEnter);
  if (keyboard_flags_pushed_) posix::write_all(screen_fd_, kPushKeyboardFlags);
}

bool TerminalSession::in_foreground() const {
  // A terminal that has gone (hung up) is nobody's: waiting for it would wait for ever.
  const pid_t foreground = ::tcgetpgrp(modes_fd_);
  return foreground < 0 || foreground == ::getpgrp();
}

}  // namespace pelimora::linux_platform
