/*
 * Gathers LED log lines in memory and writes them to a file or FIFO in batches. The constructor
 * opens the target, start() empties an old regular file, append() adds lines and flush() writes
 * them out. The first failure or the limit ends the log through stop(), which hands its reason to
 * the caller once; from then on append() does nothing.
 */
#include "platform/linux/led_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/sessions/led_log_line.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora {
namespace {

// Lines gathered before they are written at once, whatever the time.
constexpr std::size_t kPendingLimit = 64 * 1024;

// Takes the largest unit that divides the size exactly, so nothing is rounded: 1'500'000 gives
// 1500 kB, not 1.5 MB.
std::string size_text(std::uint64_t bytes) {
  using translation::fill;
  if (bytes % 1'000'000'000 == 0) return fill(_("%s GB"), {std::to_string(bytes / 1'000'000'000)});
  if (bytes % 1'000'000 == 0) return fill(_("%s MB"), {std::to_string(bytes / 1'000'000)});
  if (bytes % 1'000 == 0) return fill(_("%s kB"), {std::to_string(bytes / 1'000)});
  return fill(_("%s bytes"), {std::to_string(bytes)});
}

// failure: the translated "cannot ... the LED log %s".
[[noreturn]] void fail(const std::string& path, const char* failure, int error) {
  std::string advice;
  if (error == EACCES || error == EPERM) advice = _("; choose a file that you may write");
  if (error == ENOENT) advice = _("; its folder must exist");
  if (error == EISDIR) advice = _("; name a file in it");
  throw std::runtime_error(
      translation::fill(_("%s: %s"), {translation::fill(failure, {path}), std::strerror(error)}) +
      advice);
}

int open_for_writing(const std::string& path, bool& created,
                     const std::function<void(const std::string&)>& waiting) {
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  // Without waiting first: a FIFO with no reader fails at once with ENXIO.
  int fd = ::open(path.c_str(), kFlags | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes this fail if the file has appeared since the first open, so created is true
    // only for a file made here, the only kind the destructor may remove.
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
  }
  if (fd < 0 && errno == ENXIO) {
    // Told before the open below, which has no O_NONBLOCK and so blocks until a reader comes.
    waiting(translation::fill(
        _("waiting for a reader on %s (the LED log is a FIFO; Ctrl+C gives up)"), {path}));
    fd = ::open(path.c_str(), kFlags);
  }
  if (fd < 0) fail(path, _("cannot open the LED log %s"), errno);
  // Writes wait for a slow reader as before: nothing is lost.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Kept first, because close() may change errno.
    const int error = errno;
    ::close(fd);
    fail(path, _("cannot set up the LED log %s"), error);
  }
  return fd;
}

}  // namespace

LedLog::LedLog(const std::string& path, std::uint64_t limit_bytes,
               const std::function<void(const std::string&)>& waiting)
    : path_(path), fd_(open_for_writing(path_, created_, waiting)), limit_(limit_bytes) {}

LedLog::~LedLog() {
  if (started_) {
    (void)flush();
  } else if (created_) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

void LedLog::start() {
  struct stat status {};
  // A FIFO, a device or an empty file has nothing to cut off and is left alone.
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    if (::ftruncate(fd_, 0) != 0) fail(path_, _("cannot empty the LED log %s"), errno);
  }
  started_ = true;
}

std::optional<std::string> LedLog::append(std::int64_t elapsed_ns, std::uint8_t byte) {
  if (ended_) return std::nullopt;
  LedLogLineBuffer buffer;
  const std::string_view line = format_led_log_line(elapsed_ns, byte, buffer);
  // Counts bytes written, waiting and about to be added. With a limit of 100 and 80 bytes so far,
  // a line of 20 still fits and one of 21 ends the log. The closing remark is added on top of the
  // limit.
  if (limit_ != 0 && written_ + pending_.size() + line.size() > limit_) {
    pending_ += "# the LED log stops here: it reached its limit of " + size_text(limit_) +
                " (--led-log-limit)\n";
    // A failed flush has already ended the log, so its reason is the one returned, not the
    // limit's.
    if (std::optional<std::string> failure = flush()) return failure;
    return stop(translation::fill(
        _("it reached its limit of %s and stops (--led-log-limit=SIZE, 0 for none)"),
        {size_text(limit_)}));
  }
  pending_.append(line);
  if (pending_.size() >= kPendingLimit) return flush();
  return std::nullopt;
}

std::optional<std::string> LedLog::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A write may take only part of the data; done marks where the next one goes on.
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The unwritten lines are dropped, so has_pending() turns false and the destructor does not
      // try them again.
      pending_.clear();
      if (n < 0 && errno == EPIPE) {
        return stop(translation::fill(_("its reader has gone (%s)"), {path_}));
      }
      return stop(translation::fill("%s (%s)",
                                    {n < 0 ? std::strerror(errno) : _("nothing written"), path_}));
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  pending_.clear();
  return std::nullopt;
}

std::optional<std::string> LedLog::stop(std::string reason) {
  // The first reason wins; later calls report nothing.
  if (ended_) return std::nullopt;
  ended_ = true;
  return reason;
}

std::optional<std::uint64_t> parse_led_log_limit(const std::string& text) {
  std::uint64_t value = 0;
  std::size_t at = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Tested before multiplying, so that ten times the value plus a digit of 9 cannot wrap around.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
  }
  // At least one digit is needed: "k" alone is refused.
  if (at == 0) return std::nullopt;
  const std::string suffix = text.substr(at);
  std::uint64_t unit = 1;
  if (suffix == "k") {
    unit = 1'000;
  } else if (suffix == "M") {
    unit = 1'000'000;
  } else if (suffix == "G") {
    unit = 1'000'000'000;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  // Dividing avoids the overflow it tests for. "5k" passes as 5 times 1'000 and gives 5000.
  if (value > UINT64_MAX / unit) return std::nullopt;
  return value * unit;
}

}  // namespace pelimora
