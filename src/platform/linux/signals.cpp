#include "platform/linux/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace pelimora::linux_platform {
namespace {

constexpr std::array kTerminationSignals{SIGTERM, SIGHUP, SIGINT};
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A byte buffer that a handler can read while the main thread replaces it: two halves, and an
// atomic index naming the complete one.
template <std::size_t Size>
struct SignalSafeText {
  std::array<std::array<char, Size>, 2> text{};
  std::array<std::size_t, 2> length{};
  std::atomic<int> current{0};

  void set(std::string_view bytes) {
    const int next = 1 - current.load();
    const std::size_t n = bytes.size() < Size ? bytes.size() : Size;
    if (n > 0) std::memcpy(text[static_cast<std::size_t>(next)].data(), bytes.data(), n);
    length[static_cast<std::size_t>(next)] = n;
    current.store(next);
  }
  void write_to(int fd) const {
    const auto index = static_cast<std::size_t>(current.load());
    const char* data = text[index].data();
    std::size_t left = length[index];
    while (left > 0) {
      const ssize_t n = ::write(fd, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
};

}  // namespace

// What the handlers reach.
struct SignalHandling::State {
  std::array<int, 2> wake_pipe{-1, -1};
  volatile sig_atomic_t termination = 0;
  volatile sig_atomic_t resized = 0;
  std::atomic<int> terminal_fd{-1};
  std::atomic<bool> has_modes{false};
  termios modes{};
  SignalSafeText<64> restore;
  SignalSafeText<32768> last_screen;
  std::array<struct sigaction, 32> previous{};
};

namespace {

using HandlerState = SignalHandling::State;

// Signal handlers can only find state through a static: the one run's signal state is published
// here while its SignalHandling object lives.
std::atomic<HandlerState*> published{nullptr};

void wake(const HandlerState& state) {
  const char byte = 0;
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t n = ::write(state.wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

void restore_terminal(HandlerState& state) {
  const int fd = state.terminal_fd.load();
  if (fd < 0) return;
  state.restore.write_to(fd);
  if (state.has_modes.load()) ::tcsetattr(fd, TCSAFLUSH, &state.modes);
  state.last_screen.write_to(fd);
}

// Puts back the handler that was there before ours and raises the signal again.
[[noreturn]] void die_by(HandlerState& state, int signal_number) {
  ::sigaction(signal_number, &state.previous[static_cast<std::size_t>(signal_number)], nullptr);
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  // The previous handler returned (or ignores it): end as the signal would.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

void on_termination(int signal_number) {
  HandlerState* state = published.load();
  if (state == nullptr) return;
  if (state->termination != 0) {
    restore_terminal(*state);
    die_by(*state, signal_number);
  }
  state->termination = signal_number;
  wake(*state);
}

void on_resize(int) {
  HandlerState* state = published.load();
  if (state == nullptr) return;
  state->resized = 1;
  wake(*state);
}

void on_crash(int signal_number) {
  HandlerState* state = published.load();
  if (state != nullptr) {
    restore_terminal(*state);
    die_by(*state, signal_number);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

struct sigaction& previous_action(HandlerState& state, int signal_number) {
  return state.previous[static_cast<std::size_t>(signal_number)];
}

void install(HandlerState& state, int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, &previous_action(state, signal_number));
  // A signal that whoever started us chose to ignore (nohup, a background job) stays ignored.
  if (handler == on_termination && previous_action(state, signal_number).sa_handler == SIG_IGN) {
    ::sigaction(signal_number, &previous_action(state, signal_number), nullptr);
  }
}

const std::array<int, 9> kHandledSignals{SIGTERM, SIGHUP, SIGINT,  SIGSEGV, SIGBUS,
                                         SIGFPE,  SIGILL, SIGABRT, SIGWINCH};

}  // namespace

SignalHandling::SignalHandling() : state_(std::make_unique<State>()) {
  if (::pipe2(state_->wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  published.store(state_.get());
  for (int s : kTerminationSignals) install(*state_, s, on_termination);
  for (int s : kCrashSignals) install(*state_, s, on_crash);
  install(*state_, SIGWINCH, on_resize);
}

SignalHandling::~SignalHandling() {
  for (int s : kHandledSignals) ::sigaction(s, &previous_action(*state_, s), nullptr);
  published.store(nullptr);
  ::close(state_->wake_pipe[0]);
  ::close(state_->wake_pipe[1]);
}

int SignalHandling::wake_fd() const {
  return state_->wake_pipe[0];
}

int SignalHandling::termination_signal() const {
  return state_->termination;
}

bool SignalHandling::take_resize() {
  if (state_->resized == 0) return false;
  state_->resized = 0;
  return true;
}

void SignalHandling::drain_wake_fd() {
  std::array<char, 64> bytes{};
  while (::read(state_->wake_pipe[0], bytes.data(), bytes.size()) > 0) {
  }
}

void SignalHandling::set_emergency_restore(int terminal_fd, const termios* saved_modes,
                                           std::string_view bytes) {
  State& s = *state_;
  s.terminal_fd.store(-1);
  s.restore.set(bytes);
  s.has_modes.store(false);
  if (saved_modes != nullptr) {
    s.modes = *saved_modes;
    s.has_modes.store(true);
  }
  s.terminal_fd.store(terminal_fd);
}

void SignalHandling::set_last_screen(std::string_view dump) {
  state_->last_screen.set(dump);
}

}  // namespace pelimora::linux_platform
