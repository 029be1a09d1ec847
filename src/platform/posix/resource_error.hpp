#pragma once
// The error of a set-up step that needs a resource of the system (a pipe, an eventfd, a thread):
// what could not be made, the reason in words, and what to do when there is something to do.

#include <stdexcept>
#include <string>

namespace pelimora::posix {

// "FAILURE: REASON", with advice for the errors a user can act on (too many open files, out of
// memory); failure is the translated "cannot ...". `error` is an errno value.
std::runtime_error resource_error(const std::string& failure, int error);

}  // namespace pelimora::posix
