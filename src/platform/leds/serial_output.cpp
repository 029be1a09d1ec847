#include "platform/leds/serial_output.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/posix/resource_error.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

int make_eventfd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0)
    throw posix::resource_error(_("cannot make the USB LED module's wake-up (eventfd)"), errno);
  return fd;
}

std::int64_t ns_of(std::chrono::milliseconds time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
}

// Whether the board runs our module's firmware (whose link names it "pelimora ...").
bool ours(const SerialBoard& board) {
  const std::string firmware = board.link().firmware();
  return firmware.empty() || firmware.starts_with("pelimora");
}

// What is in use: our module as "serial DEVICE", another firmware by its name.
std::string in_use(const SerialBoard& board) {
  if (ours(board)) return "serial " + board.path();
  const std::string firmware = board.link().firmware();
  using translation::fill;
  std::string text = fill(_("%s on %s"), {firmware, board.path()});
  const int restarts = board.link().restarts();
  if (restarts == 1) text += _(" (it restarted once)");
  if (restarts > 1) text += fill(_(" (it restarted %s times)"), {std::to_string(restarts)});
  return text;
}

std::string status_of(const SerialBoard& board) {
  if (board.link().state() == boards::LedBoardLink::State::Ready) return in_use(board);
  if (std::string why = board.link().silence(board.path()); !why.empty()) return why;
  return translation::fill(_("%s does not answer; probing it once a second"), {in_use(board)});
}

}  // namespace

SerialOutput::SerialOutput(std::unique_ptr<SerialBoard> board, SerialReplug replug,
                           const SerialTimings& timings)
    : board_(std::move(board)),
      replug_(std::move(replug)),
      timings_(timings),
      wake_fd_(make_eventfd()),
      status_(in_use(*board_)) {
  thread_ = std::thread([this] { run(); });
}

SerialOutput::~SerialOutput() {
  stopping_.store(true);
  wake();
  thread_.join();
  ::close(wake_fd_);
}

void SerialOutput::write(std::uint16_t, std::uint8_t value) {
  if (refused_.load(std::memory_order_acquire)) {
    const std::lock_guard lock(status_mutex_);
    throw DeviceError(refusal_);
  }
  latest_.store(value);
  // Only a thread that could send a frame at once needs waking; one waiting for an
  // acknowledgement, a probe's answer or a board plugged back takes the latest byte then.
  // (A plain load first: the exchange, a locked operation, is only needed to wake it once.)
  if (idle_.load() && idle_.exchange(false)) wake();
}

void SerialOutput::refuse(const SerialBoard& board) {
  {
    const std::lock_guard lock(status_mutex_);
    refusal_ = refusal_of(board);
  }
  refused_.store(true, std::memory_order_release);
}

std::string SerialOutput::description() const {
  const std::lock_guard lock(status_mutex_);
  return status_;
}

std::optional<std::string> SerialOutput::take_new_description() {
  if (!status_changed_.load(std::memory_order_acquire)) return std::nullopt;
  const std::lock_guard lock(status_mutex_);
  if (!status_changed_.exchange(false)) return std::nullopt;
  return status_;
}

void SerialOutput::on_description_changed(std::function<void()> changed) {
  const std::lock_guard lock(status_mutex_);
  status_listener_ = std::move(changed);
}

void SerialOutput::set_status(std::string status) {
  const std::lock_guard lock(status_mutex_);
  if (status == status_) return;
  status_ = std::move(status);
  status_changed_.store(true, std::memory_order_release);
  // Under the lock: the listener is not replaced while it runs.
  if (status_listener_) status_listener_();
}

void SerialOutput::wake() {
  const std::uint64_t one = 1;
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void SerialOutput::run() {
  std::unique_ptr<SerialBoard> board = std::move(board_);
  while (board) {
    if (!serve(*board)) return;
    board = replug();
  }
}

bool SerialOutput::serve(SerialBoard& board) {
  std::optional<std::int64_t> close_by;
  bool leaving_sends = false;
  std::optional<std::tuple<boards::LedBoardLink::State, int, std::string>> last_seen;
  try {
    for (;;) {
      const int latest = latest_.load();
      const std::int64_t now = steady_now_ns();
      if (latest >= 0) board.link().show(static_cast<std::uint8_t>(latest), now);
      if (stopping_.load() && !close_by) {
        close_by = now + board.link().leave_wait_ns();
        leaving_sends = board.link().leave(now);
      }
      board.serve();
      if (board.link().state() == boards::LedBoardLink::State::Refused) {
        refuse(board);
        return false;
      }
      // Made again only when what it says may have changed: each of the program's writes looks at
      // it under the same lock, and the board's answers come thousands of times a second.
      auto seen =
          std::tuple(board.link().state(), board.link().restarts(), board.link().firmware());
      if (seen != last_seen) {
        set_status(status_of(board));
        last_seen = std::move(seen);
      }
      if (close_by) {
        const bool sent = board.link().settled() && !board.has_unsent();
        if (sent || now >= *close_by || (latest < 0 && !leaving_sends)) return false;
      }
      const bool takes = board.link().takes_a_frame();
      idle_.store(takes);
      // A byte written meanwhile goes at once where the link takes it; otherwise the board's
      // answer moves this on, which then takes the latest byte (looping here would only spin
      // while the program writes faster than the board answers).
      if (takes && latest_.load() != latest) {
        idle_.store(false);
        continue;
      }
      board.wait_and_serve(close_by, wake_fd_);
      idle_.store(false);
    }
  } catch (const SetupError& gone) {
    set_status(translation::fill(
        _("%s; the LEDs are drawn on screen until the board is plugged back"), {gone.what()}));
    return !stopping_.load();
  }
}

void SerialOutput::pause(std::chrono::milliseconds time) {
  const std::int64_t until = steady_now_ns() + ns_of(time);
  while (!stopping_.load()) {
    const std::int64_t left = until - steady_now_ns();
    if (left <= 0) return;
    pollfd woken{wake_fd_, POLLIN, 0};
    if (::poll(&woken, 1, static_cast<int>((left + 999'999) / 1'000'000)) > 0) {
      std::uint64_t count = 0;
      while (::read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
    }
  }
}

std::unique_ptr<SerialBoard> SerialOutput::replug() {
  // Devices that were there and silent are left alone (each opening resets a board) until they
  // go away and come back.
  std::set<std::string> silent;
  const auto stop = [this] { return stopping_.load(); };
  while (!stop()) {
    const std::vector<SerialCandidate> candidates = replug_.candidates();
    std::erase_if(silent, [&](const std::string& path) {
      return std::none_of(candidates.begin(), candidates.end(),
                          [&](const SerialCandidate& candidate) { return candidate.path == path; });
    });
    for (const auto& [path, choice] : candidates) {
      if (stop()) return nullptr;
      if (silent.contains(path)) continue;
      try {
        auto board = std::make_unique<SerialBoard>(path, choice, timings_);
        const auto wait = hello_wait(choice.kind, timings_);
        switch (board->await_hello(steady_now_ns() + ns_of(wait), wake_fd_, stop)) {
          case boards::LedBoardLink::State::Ready:
            set_status(in_use(*board));
            return board;
          case boards::LedBoardLink::State::Refused:
            refuse(*board);
            return nullptr;
          default:
            silent.insert(path);
        }
      } catch (const SetupError&) {
        // Not there yet, or gone again.
      }
    }
    pause(timings_.replug_interval);
  }
  return nullptr;
}

}  // namespace pelimora::leds
