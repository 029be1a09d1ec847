#include "platform/posix/resource_error.hpp"

#include <cerrno>
#include <cstring>

namespace pelimora::posix {

std::runtime_error resource_error(const std::string& what, int error) {
  std::string advice;
  if (error == EMFILE) {
    advice = "; the program may open no more files: raise the limit (ulimit -n) and start again";
  } else if (error == ENFILE) {
    advice = "; the system has too many files open: close some programs and start again";
  } else if (error == ENOMEM || error == EAGAIN) {
    advice = "; the system is short of memory: close some programs and start again";
  }
  return std::runtime_error("cannot " + what + ": " + std::strerror(error) + advice);
}

}  // namespace pelimora::posix
