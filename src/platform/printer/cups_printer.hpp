#pragma once
// The printer echo through CUPS: one text/plain job per echo.

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/cups_library.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::printer {

class CupsPrinter final : public Printer {
 public:
  // `destination`: a CUPS destination name, an ipp:// or ipps:// URI, or "" for the default.
  // Nothing is loaded or contacted yet. Each call gives up after time_limit.
  explicit CupsPrinter(std::string destination,
                       std::chrono::milliseconds time_limit = kJobTimeLimit);

  void check() override;
  void print(const std::string& text) override;
  std::string description() const override;

 private:
  const CupsLibrary& library();

  std::string destination_;
  std::chrono::milliseconds time_limit_;
  std::unique_ptr<CupsLibrary> library_;
};

}  // namespace pelimora::printer
