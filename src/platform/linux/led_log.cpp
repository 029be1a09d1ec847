#include "platform/linux/led_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace pelimora {
namespace {

// Writes digits of value, zero-padded to width, at out; returns the end.
char* put_padded(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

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
  std::array<char, 48> line{};
  const std::int64_t micros = elapsed_ns / 1000;
  char* end = std::to_chars(line.data(), line.data() + 24, micros / 1000000).ptr;
  *end++ = '.';
  end = put_padded(end, micros % 1000000, 6);
  *end++ = ' ';
  end = std::to_chars(end, line.data() + line.size() - 1, byte).ptr;
  *end++ = '\n';
  // One write per line: the line is in the file as soon as the LEDs change.
  const auto length = static_cast<std::size_t>(end - line.data());
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd_, line.data() + written, length - written);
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
