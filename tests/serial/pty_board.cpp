#include "pty_board.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pelimora::serial_test {
namespace {

using Clock = std::chrono::steady_clock;

// Simulation steps between two looks at the line when the firmware does not sleep.
constexpr int kStepsPerLook = 2000;

}  // namespace

PtyBoard::PtyBoard(const std::string& elf_path) : board_(elf_path) {
  start();
}

PtyBoard::PtyBoard(const BoardFlash& flash) : board_(flash) {
  start();
}

void PtyBoard::start() {
  // A pty that was opened once and closed reports a hang-up until it is opened again: that
  // opening is the program's, and resets the board.
  ::close(::open(pty_.path().c_str(), O_RDWR | O_NOCTTY));
  board_.on_sleep([this](std::int64_t ns) { pace(ns); });
  board_.wake_every(1'000'000);
  board_.on_sample([this](std::uint8_t pins) {
    const std::lock_guard lock(mutex_);
    if (!said_hello_) return;
    samples_.push_back({pins, Clock::now()});
    changed_.notify_all();
  });
  thread_ = std::thread([this] { run(); });
}

PtyBoard::~PtyBoard() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

std::vector<PtyBoard::Sample> PtyBoard::samples() {
  const std::lock_guard lock(mutex_);
  return samples_;
}

bool PtyBoard::wait_for(const std::function<bool(const std::vector<Sample>&)>& done,
                        std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(samples_); });
}

std::string PtyBoard::received() {
  const std::lock_guard lock(mutex_);
  return received_;
}

void PtyBoard::unplug() {
  {
    const std::lock_guard lock(mutex_);
    unplug_ = true;
  }
  thread_.join();
}

std::chrono::nanoseconds PtyBoard::worst_lag() {
  const std::lock_guard lock(mutex_);
  return worst_lag_;
}

void PtyBoard::start_after_reset() {
  board_.reset();
  board_.clear_line();
  const std::lock_guard lock(mutex_);
  samples_.clear();
  said_hello_ = false;
  worst_lag_ = {};
  started_ = Clock::now() - std::chrono::nanoseconds(board_.now_ns());
}

// The simulated CPU sleeps until its next event: real time catches up with simulated time
// first, and bytes from the program end the wait.
void PtyBoard::pace(std::int64_t skipped_ns) {
  const auto due = started_ + std::chrono::nanoseconds(board_.now_ns() + skipped_ns);
  const auto left = due - Clock::now();
  if (-left > worst_lag_) {
    const std::lock_guard lock(mutex_);
    worst_lag_ = std::chrono::duration_cast<std::chrono::nanoseconds>(-left);
  }
  if (left <= Clock::duration::zero()) return;
  timespec timeout{0, static_cast<long>(std::chrono::nanoseconds(left).count())};
  pollfd line{pty_.master(), POLLIN, 0};
  if (::ppoll(&line, 1, &timeout, nullptr) > 0) input_waiting_ = true;
}

void PtyBoard::run() {
  bool held = true;  // nobody has the port open: the board waits for the reset of an opening
  std::string unsent;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stop_) return;
      if (unplug_) break;
    }
    pollfd line{pty_.master(), POLLIN, 0};
    ::poll(&line, 1, 0);
    if ((line.revents & POLLHUP) != 0) {
      // A pty reports its hang-up at once, however long poll is asked to wait: look again soon.
      held = true;
      unsent.clear();  // lost with the line, as a real board's are
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (held) {
      held = false;
      start_after_reset();
    }
    if ((line.revents & POLLIN) != 0) {
      char buffer[256];
      const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
      if (n > 0) {
        const std::string bytes(buffer, static_cast<std::size_t>(n));
        board_.send(bytes);
        const std::lock_guard lock(mutex_);
        received_ += bytes;
      }
    }
    input_waiting_ = false;
    // The firmware's bytes go out as they come, as on a real line.
    for (int i = 0; i < kStepsPerLook && !input_waiting_ && !board_.has_output(); ++i)
      board_.step();
    // A CPU that never sleeps (a boot loader polling its UART) must not run ahead of real time
    // either: its timeouts are the real board's.
    if (!input_waiting_) pace(0);
    const std::string output = board_.take_output();
    if (output.find('\n') != std::string::npos) {
      const std::lock_guard lock(mutex_);
      said_hello_ = true;
    }
    // What the program does not read yet waits here, so that the board never blocks on it and
    // always sees its stop.
    unsent += output;
    if (!unsent.empty()) pty_.send_some(unsent);
  }
  pty_.hang_up();
}

}  // namespace pelimora::serial_test
