#include "platform/printer/printer.hpp"

namespace pelimora::printer {

std::unique_ptr<Printer> open_printer(const std::optional<std::string>&) { return nullptr; }

}  // namespace pelimora::printer
