#pragma once
// The destination of the printer echo: a print server or a printer, reached in calls that block
// for at most a time limit each. The echo itself (PrintQueue) makes these calls on a thread of
// their own.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelimora::printer {

// How long one call may take before it is given up: a printer that accepts the connection and
// never answers would otherwise hold it for minutes.
inline constexpr std::chrono::milliseconds kJobTimeLimit{10'000};

struct PrinterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Checks that the destination answers, so that a wrong one is told when the echo starts.
  // Throws PrinterError saying why not.
  virtual void check() = 0;
  // Prints the UTF-8 text as one job; throws PrinterError saying why it was not printed.
  virtual void print(const std::string& text) = 0;
  virtual std::string description() const = 0;
};

// The system's default destination, or the one named (a CUPS destination or an ipp:// URI).
// Nothing is contacted yet.
std::unique_ptr<Printer> open_printer(const std::optional<std::string>& destination);

}  // namespace pelimora::printer
