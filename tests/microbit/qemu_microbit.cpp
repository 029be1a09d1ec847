#include "qemu_microbit.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace pelimora::microbit_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The display's matrix (rows P0.13 to P0.15, active high; columns P0.4 to P0.12, active low) and
// the pixel (x, y) at each place; two places are not wired. Measured by lighting each pixel
// alone with display.set_pixel.
constexpr int kFirstRowPin = 13;
constexpr int kFirstColumnPin = 4;
struct Place {
  int x, y;
};
constexpr Place kNotWired{-1, -1};
constexpr std::array<std::array<Place, 9>, 3> kMatrix{{
    {{{0, 0}, {2, 0}, {4, 0}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {1, 2}}},
    {{{4, 2}, {0, 2}, {2, 2}, {1, 0}, {3, 0}, {3, 4}, {1, 4}, kNotWired, kNotWired}},
    {{{2, 4}, {4, 4}, {0, 4}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {3, 2}}},
}};
// Without a scan for this long (real time), the display is taken to be dark.
constexpr auto kScanGone = 500ms;

int connect_within(const std::string& path, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      return fd;
    }
    ::close(fd);
    if (Clock::now() > end) throw std::runtime_error("QEMU did not open " + path);
    std::this_thread::sleep_for(20ms);
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd writable{fd, POLLOUT, 0};
      ::poll(&writable, 1, 100);
    }
  }
}

}  // namespace

Pixels byte_on_display(std::uint8_t value) {
  Pixels pixels{};
  for (std::size_t x = 0; x < 4; ++x) {
    pixels[1][x] = (value >> (7 - x) & 1) != 0;
    pixels[3][x] = (value >> (3 - x) & 1) != 0;
  }
  return pixels;
}

QemuMicrobit::QemuMicrobit(const std::string& firmware, bool raw) {
  char folder[] = "/tmp/pelimora_microbit_XXXXXX";
  if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp");
  folder_ = folder;
  const std::string serial = folder_ + "/serial", qtest = folder_ + "/qtest";
  std::vector<std::string> arguments{
      "qemu-system-arm", "-M", "microbit", "-display", "none", "-monitor", "none", "-device",
      "loader,file=" + firmware + (raw ? ",addr=0,force-raw=on" : ""), "-serial",
      "unix:" + serial + ",server=on,wait=on", "-qtest", "unix:" + qtest + ",server=on,wait=on",
      "-qtest-log", "/dev/null",
      // Without a count of instructions for its clock, the firmware's timer can stand still for
      // seconds on a loaded machine; -accel tcg, or qtest would hold the clock itself.
      "-icount", "shift=4,sleep=off", "-accel", "tcg"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (folder_ + "/qemu.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int spawned =
      ::posix_spawnp(&qemu_, "qemu-system-arm", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start qemu-system-arm");
  // QEMU waits for its qtest socket first, then for its serial one.
  qtest_ = connect_within(qtest, 30s);
  serial_ = connect_within(serial, 30s);
  write_all(qtest_, "irq_intercept_out /machine/nrf51\n");
  // The program's end of the line is closed until it opens it; a pty reports a hang-up only once
  // it has been opened.
  ::close(::open(pty_.path().c_str(), O_RDWR | O_NOCTTY));
  thread_ = std::thread([this] { serve(); });
}

QemuMicrobit::~QemuMicrobit() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  thread_.join();
  ::kill(qemu_, SIGKILL);
  ::waitpid(qemu_, nullptr, 0);
  ::close(qtest_);
  ::close(serial_);
  std::filesystem::remove_all(folder_);
}

void QemuMicrobit::on_qtest_line(const std::string& line) {
  const bool raise = line.starts_with("IRQ raise ");
  if (!raise && !line.starts_with("IRQ lower ")) return;
  const int pin = std::stoi(line.substr(10));
  if (pin < 0 || pin >= 32) return;
  pins_[static_cast<std::size_t>(pin)] = raise;
  if (raise && pin == kFirstRowPin) {
    ++frame_;
    frame_at_ = Clock::now();
  }
  for (std::size_t row = 0; row < 3; ++row) {
    if (!pins_[kFirstRowPin + row]) continue;
    for (std::size_t column = 0; column < 9; ++column) {
      if (!pins_[kFirstColumnPin + column]) lit_frame_[row][column] = frame_;
    }
  }
}

void QemuMicrobit::serve() {
  std::string qtest_line;
  bool held = true;  // the program's end of the line is closed
  for (;;) {
    std::string to_board;
    {
      const std::lock_guard lock(mutex_);
      if (stop_) return;
      to_board.swap(to_board_);
    }
    if (!to_board.empty()) write_all(serial_, to_board);
    std::array<pollfd, 3> fds{{{qtest_, POLLIN, 0},
                               {serial_, POLLIN, 0},
                               {pty_.master(), static_cast<short>(held ? 0 : POLLIN), 0}}};
    ::poll(fds.data(), fds.size(), 10);
    char buffer[4096];
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(qtest_, buffer, sizeof buffer);
      const std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          qtest_line += buffer[i];
          continue;
        }
        on_qtest_line(qtest_line);
        qtest_line.clear();
      }
      changed_.notify_all();
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const ssize_t n = ::read(serial_, buffer, sizeof buffer);
      if (n > 0) {
        // What the program's end does not take now is lost, as with a USB serial device that
        // nobody reads.
        if (!held) (void)!::write(pty_.master(), buffer, static_cast<std::size_t>(n));
        const std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
      }
    }
    // A pty reports its hang-up at once, however long poll waits: looked at again each time.
    pollfd line{pty_.master(), POLLIN, 0};
    ::poll(&line, 1, 0);
    held = (line.revents & POLLHUP) != 0;
    if (!held && (line.revents & POLLIN) != 0) {
      const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
      if (n > 0) write_all(serial_, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
}

Pixels QemuMicrobit::pixels() {
  const std::lock_guard lock(mutex_);
  Pixels pixels{};
  if (Clock::now() - frame_at_ > kScanGone) return pixels;
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 9; ++column) {
      const Place place = kMatrix[row][column];
      if (place.x < 0 || lit_frame_[row][column] < frame_ - 1) continue;
      pixels[static_cast<std::size_t>(place.y)][static_cast<std::size_t>(place.x)] = true;
    }
  }
  return pixels;
}

bool QemuMicrobit::wait_for_pixels(const std::function<bool(const Pixels&)>& done,
                                   std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (done(pixels())) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

bool QemuMicrobit::gpio(int n) {
  const std::lock_guard lock(mutex_);
  return pins_.at(static_cast<std::size_t>(n));
}

bool QemuMicrobit::wait_for_gpio(const std::function<bool(QemuMicrobit&)>& done,
                                 std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (done(*this)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

std::string QemuMicrobit::output() {
  const std::lock_guard lock(mutex_);
  return output_;
}

bool QemuMicrobit::wait_for_output(const std::string& text, std::size_t from,
                                   std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return output_.size() > from && output_.find(text, from) != std::string::npos;
  });
}

void QemuMicrobit::type(const std::string& bytes) {
  const std::lock_guard lock(mutex_);
  to_board_ += bytes;
}

bool QemuMicrobit::run_python(const std::string& code) {
  std::size_t from = output().size();
  type("\x03");
  if (!wait_for_output(">>> ", from)) return false;
  from = output().size();
  type("\x01");
  if (!wait_for_output("raw REPL; CTRL-B to exit\r\n>", from)) return false;
  from = output().size();
  // MicroPython keeps 64 received bytes: the code goes in chunks, each taken before the next.
  for (std::size_t at = 0; at < code.size(); at += 32) {
    type(code.substr(at, 32));
    std::this_thread::sleep_for(20ms);
  }
  type("\x04");
  if (!wait_for_output("\x04>", from)) return false;
  const bool ran = output().find("OK\x04\x04>", from) != std::string::npos;
  from = output().size();
  type("\x02");
  return wait_for_output(">>> ", from) && ran;
}

}  // namespace pelimora::microbit_test
