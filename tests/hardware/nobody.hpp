#pragma once
// For tests that need an ordinary user: root becomes nobody (in a death-test child, since there
// is no way back).

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pelimora::testing {

inline bool running_as_root() {
  return ::geteuid() == 0;
}

inline void become_nobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
      ::setuid(nobody->pw_uid) != 0) {
    std::_Exit(99);
  }
}

}  // namespace pelimora::testing
