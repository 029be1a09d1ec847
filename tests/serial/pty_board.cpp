#include "pty_board.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace pelimora::serial_test {
namespace {

using Clock = std::chrono::steady_clock;

// Simulation steps between two looks at the line when the firmware does not sleep.
constexpr int kStepsPerLook = 2000;

// 0 for a speed that no board's UART is set to.
std::uint32_t baud_of(speed_t speed) {
  constexpr std::pair<speed_t, std::uint32_t> kSpeeds[] = {
      {B9600, 9'600},   {B19200, 19'200},   {B38400, 38'400},
      {B57600, 57'600}, {B115200, 115'200}, {B230400, 230'400},
  };
  for (const auto& [code, baud] : kSpeeds) {
    if (code == speed) return baud;
  }
  return 0;
}

}  // namespace

PtyBoard::PtyBoard(const std::string& elf_path) : board_(elf_path), flashed_(board_.flash()) {
  start();
}

PtyBoard::PtyBoard(const BoardFlash& flash) : board_(flash), flashed_(board_.flash()) {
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
  thread_ = std::thread([this] { simulate(); });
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
  return changed_.wait_for(lock, timeout, [&] { return !failure_.empty() || done(samples_); }) &&
         failure_.empty();
}

bool PtyBoard::reset_at(std::vector<std::int64_t> after_ns, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  resets_asked_ns_ = std::move(after_ns);
  return changed_.wait_for(lock, timeout, [&] {
    return !failure_.empty() || (resets_asked_ns_.empty() && resets_due_ns_.empty());
  }) && failure_.empty();
}

std::vector<std::int64_t> PtyBoard::hellos_ns() {
  const std::lock_guard lock(mutex_);
  return hellos_ns_;
}

// On the simulation's thread: the bytes on the line come on, to the boot loader.
void PtyBoard::note_level() {
  const std::uint8_t pins = board_.pins();
  if (pins == pins_) return;
  pins_ = pins;
  const std::lock_guard lock(mutex_);
  levels_.push_back({pins, Clock::now()});
  changed_.notify_all();
}

void PtyBoard::reset_when_due() {
  if (board_.now_ns() < next_reset_ns_) return;
  const std::lock_guard lock(mutex_);
  resets_due_ns_.pop_back();
  next_reset_ns_ = resets_due_ns_.empty() ? INT64_MAX : resets_due_ns_.back();
  board_.reset();
  samples_.clear();
  said_hello_ = false;
  changed_.notify_all();
}

std::string PtyBoard::failure() {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void PtyBoard::simulate() {
  try {
    run();
  } catch (const std::exception& error) {
    const std::lock_guard lock(mutex_);
    failure_ =
        std::string(error.what()) + "; the flash: " + flash_difference(flashed_, board_.flash());
    changed_.notify_all();
  }
  pty_.hang_up();
}

std::vector<PtyBoard::Sample> PtyBoard::levels() {
  const std::lock_guard lock(mutex_);
  return levels_;
}

bool PtyBoard::wait_for_levels(const std::function<bool(const std::vector<Sample>&)>& done,
                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !failure_.empty() || done(levels_); }) &&
         failure_.empty();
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
  if (thread_.joinable()) thread_.join();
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
  levels_.clear();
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

// The program's speed, which the board's UART may not share.
void PtyBoard::follow_program_speed() {
  termios modes{};
  ::tcgetattr(pty_.master(), &modes);
  board_.set_host_baud(baud_of(::cfgetospeed(&modes)));
}

void PtyBoard::run() {
  bool held = true;  // nobody has the port open: the board waits for the reset of an opening
  std::string unsent;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stop_ || unplug_) return;
      if (!resets_asked_ns_.empty()) {
        for (const std::int64_t after : resets_asked_ns_)
          resets_due_ns_.push_back(board_.now_ns() + after);
        resets_asked_ns_.clear();
        std::sort(resets_due_ns_.rbegin(), resets_due_ns_.rend());
        next_reset_ns_ = resets_due_ns_.back();
      }
    }
    pollfd line{pty_.master(), POLLIN, 0};
    ::poll(&line, 1, 0);
    const bool hung_up = (line.revents & POLLHUP) != 0;
    if (hung_up && held) {
      // A pty reports its hang-up at once, however long poll is asked to wait: look again soon.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (held) {
      held = false;
      start_after_reset();
    }
    // Once the program has closed the port, its line settings are those it put back as it closed
    // it, which the bytes that it wrote before did not cross at (it waits for them to drain).
    if ((line.revents & POLLIN) != 0 && !hung_up) follow_program_speed();
    // All that is there once the program has closed the port.
    for (bool more = (line.revents & POLLIN) != 0; more; more = hung_up) {
      char buffer[256];
      const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
      if (n <= 0) break;
      const std::string bytes(buffer, static_cast<std::size_t>(n));
      board_.send(bytes);
      const std::lock_guard lock(mutex_);
      received_ += bytes;
    }
    if (hung_up) {
      // What the program wrote before it closed the port still crosses the line, and the board
      // obeys it (a USB serial chip sends what it holds); then the board waits for an opening.
      while (board_.queued() > 0) board_.step();
      board_.run_for(2'000'000);
      note_level();
      board_.take_output();
      unsent.clear();  // lost with the line, as a real board's are
      held = true;
      continue;
    }
    input_waiting_ = false;
    // The firmware's bytes go out as they come, as on a real line.
    for (int i = 0; i < kStepsPerLook && !input_waiting_ && !board_.has_output(); ++i) {
      reset_when_due();
      board_.step();
    }
    // A CPU that never sleeps (a boot loader polling its UART) must not run ahead of real time
    // either: its timeouts are the real board's.
    if (!input_waiting_) pace(0);
    note_level();
    if (board_.has_output()) follow_program_speed();
    const std::string output = board_.take_output();
    // The firmware's start: our hello line, or StandardFirmata's version report.
    if (output.find('\n') != std::string::npos || output.find('\xF9') != std::string::npos) {
      const std::lock_guard lock(mutex_);
      said_hello_ = true;
      hellos_ns_.push_back(board_.now_ns());
    }
    // What the program does not read yet waits here, so that the board never blocks on it and
    // always sees its stop.
    unsent += output;
    if (!unsent.empty()) pty_.send_some(unsent);
  }
}

}  // namespace pelimora::serial_test
