#pragma once
// Whole writes to a file descriptor.

#include <string_view>

namespace pelimora::linux_platform {

// Writes all bytes, going on after interruptions; gives up when the other end is gone (a closed
// terminal, a pipe whose reader has quit) and then returns false.
bool write_all(int fd, std::string_view bytes);

}  // namespace pelimora::linux_platform
