/*
 * Holds one descriptor from constructor to destructor and passes each piece to it with no buffer
 * in between.
 */
#include "platform/linux/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/posix/fd_io.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::linux_platform {

// O_EXCL makes the existence check and the creation one step, so a file that appears meanwhile is
// refused, not emptied.
OutputFile::OutputFile(const std::string& what, const std::string& path, Existing existing)
    : fd_(::open(
          path.c_str(),
          O_WRONLY | O_CREAT | O_CLOEXEC | (existing == Existing::Refused ? O_EXCL : O_TRUNC),
          0666)) {
  if (fd_ >= 0) return;
  // Only O_EXCL gives EEXIST, so Existing::Emptied never ends here.
  if (errno == EEXIST) {
    throw std::runtime_error(
        translation::fill(_("%s %s exists already (--force overwrites it)"), {what, path}));
  }
  throw std::runtime_error(
      translation::fill(_("cannot write %s %s: %s"), {what, path, std::strerror(errno)}));
}

OutputFile::~OutputFile() {
  ::close(fd_);
}

std::optional<std::string> OutputFile::append(std::string_view text) {
  // After a failure nullopt means the text was dropped, not written.
  if (failed_) return std::nullopt;
  const int error = posix::write_all(fd_, text);
  if (error == 0) return std::nullopt;
  failed_ = true;
  return std::strerror(error);
}

}  // namespace pelimora::linux_platform
