/*
 * Builds the exception and returns it; throwing is left to the caller.
 */
#include "platform/posix/resource_error.hpp"

#include <cerrno>
#include <cstring>

#include "platform/translation/translate.hpp"

namespace pelimora::posix {

std::runtime_error resource_error(const std::string& failure, int error) {
  // Stays empty for other errors, so the message then ends with the reason.
  std::string advice;
  // EMFILE is the process's own limit, ENFILE the whole system's, hence the different advice.
  if (error == EMFILE) {
    advice = _("; the program may open no more files: raise the limit (ulimit -n) and start again");
  } else if (error == ENFILE) {
    advice = _("; the system has too many files open: close some programs and start again");
  } else if (error == ENOMEM || error == EAGAIN) {
    // Starting a thread reports a lack of resources as EAGAIN.
    advice = _("; the system is short of memory: close some programs and start again");
  }
  return std::runtime_error(translation::fill(_("%s: %s"), {failure, std::strerror(error)}) +
                            advice);
}

}  // namespace pelimora::posix
