#include <cups/cups.h>

#include "platform/printer/cups_printer.hpp"
#include "platform/printer/printer.hpp"

namespace pelimora::printer {

std::unique_ptr<Printer> open_printer(const std::optional<std::string>& destination) {
  if (destination) return std::make_unique<CupsPrinter>(*destination);
  // Only the default destination is looked for now: without one, the echo has nowhere to go.
  cups_dest_t* fallback = ::cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (fallback == nullptr) return nullptr;
  std::string name = fallback->name;
  ::cupsFreeDests(1, fallback);
  return std::make_unique<CupsPrinter>(std::move(name));
}

}  // namespace pelimora::printer
