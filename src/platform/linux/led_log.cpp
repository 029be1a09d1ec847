#include "platform/linux/led_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/shared/led_log_line.hpp"

namespace pelimora {

LedLog::LedLog(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (fd_ < 0)
    throw std::runtime_error("cannot write the LED log " + path + ": " + std::strerror(errno));
}

LedLog::~LedLog() {
  ::close(fd_);
}

std::optional<std::string> LedLog::append(std::int64_t elapsed_ns, std::uint8_t byte) {
  if (failed_) return std::nullopt;
  LedLogLineBuffer buffer;
  const std::string_view line = format_led_log_line(elapsed_ns, byte, buffer);
  // One write per line: the line is in the file as soon as the LEDs change.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return n < 0 ? std::strerror(errno) : "nothing written";
    }
    written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace pelimora
