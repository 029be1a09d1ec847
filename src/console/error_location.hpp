#pragma once
// Where a run-time error arose, in the "XXXX:YYYY" form of the error report.

#include <source_location>
#include <string>

namespace pelimora {

// Four uppercase hexadecimal digits naming the source file, ":", and four giving the line.
std::string error_location(const std::source_location& where);

}  // namespace pelimora
