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

void LedLog::append(std::int64_t elapsed_ns, std::uint8_t byte) {
  LedLogLineBuffer buffer;
  const std::string_view line = format_led_log_line(elapsed_ns, byte, buffer);
  // One write per line: the line is in the file as soon as the LEDs change. A failing disk must
  // not stop the lesson, so a short or failed write is not an error here.
  const std::size_t length = line.size();
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd_, line.data() + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace pelimora
