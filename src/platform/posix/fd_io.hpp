#pragma once
// Whole writes to a file descriptor.

#include <string_view>

namespace pelimora::posix {

// Writes all bytes, going on after interruptions; gives up when a write fails (a closed terminal,
// a pipe whose reader has quit: EPIPE, a full disk) and returns its errno, else 0.
int write_all(int fd, std::string_view bytes);

}  // namespace pelimora::posix
