#pragma once
// The printer echo through CUPS: one text/plain job per echo, sent when the echo ends.

#include <memory>
#include <string>

#include "platform/printer/cups_library.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::printer {

class CupsPrinter final : public Printer {
 public:
  // `destination`: a CUPS destination name, an ipp:// or ipps:// URI, or "" for the default.
  // Nothing is loaded or contacted yet.
  explicit CupsPrinter(std::string destination);
  // A job still open is sent; a failure then has nobody left to tell.
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  // Checks that the destination answers, so that a wrong one is told when the echo starts.
  void begin_job() override;
  void write(std::uint8_t byte) override;
  // Sends the text as one job. The text is kept until then, not streamed: a print server gives
  // up on a job that stays open without data for minutes, as an echo may.
  void end_job() override;
  std::string description() const override;

 private:
  const CupsLibrary& library();

  std::string destination_;
  std::unique_ptr<CupsLibrary> library_;
  bool job_open_ = false;
  std::string text_;
};

}  // namespace pelimora::printer
