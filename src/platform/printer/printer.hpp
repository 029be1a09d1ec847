#pragma once
// The destination of the printer echo.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelimora::printer {

struct PrinterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // A text job starts; bytes are code page 437; the job is closed by end_job.
  virtual void begin_job() = 0;
  virtual void write(std::uint8_t byte) = 0;
  virtual void end_job() = 0;
  virtual std::string description() const = 0;
};

// The system's default destination, or the one named (a CUPS destination or an ipp:// URI).
// A destination that is not there is told when a job begins.
std::unique_ptr<Printer> open_printer(const std::optional<std::string>& destination);

}  // namespace pelimora::printer
