#include "platform/printer/cups_printer.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::printer {

std::unique_ptr<Printer> open_printer(const std::optional<std::string>& destination) {
  // The default destination is looked up when the echo starts, as a named one is.
  return std::make_unique<CupsPrinter>(destination.value_or(""));
}

}  // namespace pelimora::printer
