#include "platform/linux/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/posix/resource_error.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::linux_platform {
namespace {

// Requests from outside to end: the run unwinds. The real-time signals are added at run time
// (SIGRTMIN is not a constant).
constexpr std::array kTerminationSignals{SIGTERM,   SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                         SIGUSR2,   SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                         SIGVTALRM, SIGPROF, SIGIO,     SIGPWR};
// Faults: the process cannot go on.
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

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
  volatile sig_atomic_t stop_requested = 0;
  volatile sig_atomic_t continued = 0;
  std::atomic<int> terminal_fd{-1};
  std::atomic<bool> has_modes{false};
  termios modes{};
  SignalSafeText<64> restore;
  SignalSafeText<32768> last_screen;
  std::array<struct sigaction, NSIG> previous{};
  std::array<bool, NSIG> installed{};
};

namespace {

using HandlerState = SignalHandling::State;

// Signal handlers can only find state through a static: the one run's signal state is published
// here while its SignalHandling object lives.
std::atomic<HandlerState*> published{nullptr};

struct sigaction& previous_action(HandlerState& state, int signal_number) {
  return state.previous[static_cast<std::size_t>(signal_number)];
}

bool ignored_at_start(HandlerState& state, int signal_number) {
  return previous_action(state, signal_number).sa_handler == SIG_IGN;
}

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

// Puts back the handler that was there before ours (a sanitizer's report, say) and raises the
// signal again; if that returns, ends the process as the signal's default action does.
[[noreturn]] void die_by(HandlerState& state, int signal_number) {
  ::sigaction(signal_number, &previous_action(state, signal_number), nullptr);
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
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

// The kernel raises SIGPIPE in a process that writes to a pipe or socket whose reader has gone,
// as if the process had sent it itself: that write fails with EPIPE where it is made, which says
// more. SIGPIPE sent by another process (kill -PIPE) is a request to end like any other.
void on_pipe(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid()) return;
  on_termination(signal_number);
}

// Notes a signal that the platform serves at its next call, and wakes its waits.
template <volatile sig_atomic_t HandlerState::*Flag>
void note(int) {
  HandlerState* state = published.load();
  if (state == nullptr) return;
  state->*Flag = 1;
  wake(*state);
}

constexpr auto on_resize = note<&HandlerState::resized>;
constexpr auto on_stop_request = note<&HandlerState::stop_requested>;
constexpr auto on_continue = note<&HandlerState::continued>;

void on_crash(int signal_number, siginfo_t* info, void*) {
  HandlerState* state = published.load();
  // A fault signal that whoever started us ignores, sent by a process rather than raised by a
  // fault, is ignored as it would have been.
  if (state != nullptr && info != nullptr && info->si_code <= 0 &&
      ignored_at_start(*state, signal_number)) {
    return;
  }
  if (state == nullptr) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  restore_terminal(*state);
  die_by(*state, signal_number);
}

void install(HandlerState& state, int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, &previous_action(state, signal_number));
  state.installed[static_cast<std::size_t>(signal_number)] = true;
  // A signal that whoever started us chose to ignore (nohup, trap '', a background job) stays
  // ignored. SIGWINCH and SIGCONT change nothing by default, so ignoring them says nothing.
  const bool only_noted = handler == on_resize || handler == on_continue;
  if (ignored_at_start(state, signal_number) && !only_noted) {
    ::sigaction(signal_number, &previous_action(state, signal_number), nullptr);
  }
}

void install_with_info(HandlerState& state, int signal_number,
                       void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  ::sigaction(signal_number, &action, &previous_action(state, signal_number));
  state.installed[static_cast<std::size_t>(signal_number)] = true;
}

// Stops the process by the signal's default action; returns once continued.
void stop_by(int signal_number) {
  struct sigaction previous {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  ::sigemptyset(&stop.sa_mask);
  ::sigaction(signal_number, &stop, &previous);
  sigset_t unblock;
  ::sigemptyset(&unblock);
  ::sigaddset(&unblock, signal_number);
  sigset_t was_blocked;
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, &was_blocked);
  ::raise(signal_number);
  ::pthread_sigmask(SIG_SETMASK, &was_blocked, nullptr);
  ::sigaction(signal_number, &previous, nullptr);
}

}  // namespace

SignalHandling::SignalHandling() : state_(std::make_unique<State>()) {
  if (::pipe2(state_->wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw posix::resource_error(_("cannot make the signals' wake-up (pipe)"), errno);
  }
  published.store(state_.get());
  for (int s : kTerminationSignals) install(*state_, s, on_termination);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install(*state_, s, on_termination);
  for (int s : kCrashSignals) install_with_info(*state_, s, on_crash);
  install(*state_, SIGWINCH, on_resize);
  install_with_info(*state_, SIGPIPE, on_pipe);
  // Ignored when the program started (nohup, trap ''), it stays ignored as the others do.
  if (ignored_at_start(*state_, SIGPIPE)) {
    ::sigaction(SIGPIPE, &previous_action(*state_, SIGPIPE), nullptr);
  }
}

SignalHandling::~SignalHandling() {
  for (int s = 1; s < NSIG; ++s) {
    if (state_->installed[static_cast<std::size_t>(s)])
      ::sigaction(s, &previous_action(*state_, s), nullptr);
  }
  published.store(nullptr);
  ::close(state_->wake_pipe[0]);
  ::close(state_->wake_pipe[1]);
}

void SignalHandling::handle_job_control() {
  install(*state_, SIGTSTP, on_stop_request);
  install(*state_, SIGCONT, on_continue);
}

int SignalHandling::wake_fd() const {
  return state_->wake_pipe[0];
}

int SignalHandling::termination_signal() const {
  return state_->termination;
}

namespace {

bool take_flag(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

bool SignalHandling::take_resize() {
  return take_flag(state_->resized);
}

bool SignalHandling::take_stop_request() {
  return take_flag(state_->stop_requested);
}

bool SignalHandling::take_continued() {
  return take_flag(state_->continued);
}

void SignalHandling::wake() {
  pelimora::linux_platform::wake(*state_);
}

void SignalHandling::drain_wake_fd() {
  std::array<char, 64> bytes{};
  while (::read(state_->wake_pipe[0], bytes.data(), bytes.size()) > 0) {
  }
}

void SignalHandling::wait_for_signal() {
  pollfd readable{state_->wake_pipe[0], POLLIN, 0};
  while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
  }
  drain_wake_fd();
}

void SignalHandling::stop_for_job_control() {
  stop_by(SIGTSTP);
}

void SignalHandling::stop_until_foreground() {
  struct sigaction current {};
  ::sigaction(SIGTTOU, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  stop_by(SIGTTOU);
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
