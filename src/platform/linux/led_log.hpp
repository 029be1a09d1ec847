#pragma once
// The --led-log file: one line per LED write, "<seconds since start, 6 decimals> <byte>", so that
// a teacher or a script can follow the LEDs while the program runs. Lines are gathered and
// written together (the chaser at delay 0 makes hundreds of thousands a second), at the latest
// kFlushIntervalNs after the first one waiting, and at the end; the file stops growing at a limit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelimora {

class LedLog {
 public:
  static constexpr std::uint64_t kDefaultLimit = 100'000'000;
  static constexpr std::int64_t kFlushIntervalNs = 20'000'000;

  // Opens the file for writing, with the rights the program has now, creating it when it is not
  // there; an existing file is emptied only by start(), once the rest of the set-up has
  // succeeded. A FIFO is opened without waiting for a reader: with none, `waiting` is told
  // (once) and the open then waits for one. Throws std::runtime_error naming the file, the
  // reason and what to do. limit_bytes: the lines written stop there (0: no limit).
  LedLog(const std::string& path, std::uint64_t limit_bytes,
         const std::function<void(const std::string& message)>& waiting);
  // Writes what is left; a log never started leaves the file as it was (one it created is
  // removed).
  ~LedLog();
  LedLog(const LedLog&) = delete;
  LedLog& operator=(const LedLog&) = delete;

  // The set-up has succeeded: an existing regular file is emptied.
  void start();

  // Adds one line. Returns, once, why the log ends when it does: a write that failed (a full
  // disk, a FIFO whose reader has gone) or the limit reached, which then writes a last line
  // saying so. Later lines are not written.
  [[nodiscard]] std::optional<std::string> append(std::int64_t elapsed_ns, std::uint8_t byte);
  // True while lines wait to be written.
  bool has_pending() const { return !pending_.empty(); }
  // Writes the lines that wait; the failure as append tells it.
  [[nodiscard]] std::optional<std::string> flush();

 private:
  [[nodiscard]] std::optional<std::string> stop(std::string reason);

  std::string path_;
  bool created_ = false;  // before fd_: opening it sets this
  int fd_;
  bool started_ = false;
  bool ended_ = false;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  std::string pending_;
};

// The size of --led-log-limit=SIZE: a whole number of bytes with an optional suffix k, M or G
// (thousands, millions, billions of bytes); nullopt when it is none.
std::optional<std::uint64_t> parse_led_log_limit(const std::string& text);

}  // namespace pelimora
