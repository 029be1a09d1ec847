#pragma once
// A pseudo-terminal standing for the serial line of a USB LED module: the test holds the master
// side (the board's end), the program under test opens the slave by its path.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "../deadlines.hpp"

namespace pelimora::serial_test {

class Pty {
 public:
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slave_path_ = ::ptsname(master_);
    // The line is raw before anyone opens it: bytes sent early are kept as they are, none echoed.
    termios modes{};
    ::tcgetattr(master_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(master_, TCSANOW, &modes);
    // Nothing written here waits for a reader that may be gone; reads come after poll.
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Pty() { hang_up(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& path() const { return slave_path_; }
  int master() const { return master_; }

  // Sends the bytes, as long as the program takes them within ten seconds.
  void send(const std::string& bytes) const {
    if (!testing::write_within(master_, bytes, std::chrono::seconds(10)))
      throw std::runtime_error("pty write failed");
  }
  // Sends what the line takes now, without waiting, and drops it from `bytes`.
  void send_some(std::string& bytes) const {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) bytes.erase(0, static_cast<std::size_t>(n));
  }
  // Reads until `count` bytes have come or `timeout` has gone by; returns what came.
  std::string receive(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
      const auto left = std::max<std::int64_t>(
          0, std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                 .count());
      pollfd polled{master_, POLLIN, 0};
      if (::poll(&polled, 1, static_cast<int>(left)) <= 0) break;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // What has come and is waiting, without waiting for more.
  std::string pending() const { return receive(1 << 16, std::chrono::milliseconds(0)); }
  // Unplugs the board: the program's end of the line hangs up.
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_;
  std::string slave_path_;
};

}  // namespace pelimora::serial_test
