#pragma once
// The --led-log file: one line per LED write, "<seconds since start, 6 decimals> <byte>", written
// at once so that a teacher or a script can follow it while the program runs.

#include <cstdint>
#include <optional>
#include <string>

namespace pelimora {

class LedLog {
 public:
  // Creates or empties the file; throws std::runtime_error naming it when that fails.
  explicit LedLog(const std::string& path);
  ~LedLog();
  LedLog(const LedLog&) = delete;
  LedLog& operator=(const LedLog&) = delete;

  // Writes one line. A write that fails (a full disk, a FIFO whose reader has gone) ends the
  // log: its reason is returned, once, and later lines are not written.
  [[nodiscard]] std::optional<std::string> append(std::int64_t elapsed_ns, std::uint8_t byte);

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace pelimora
