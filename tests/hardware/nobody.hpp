#pragma once
// For tests that need an ordinary user: root becomes nobody (in a death-test child, since there
// is no way back), and a program for nobody to run is copied where nobody can reach it.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

// A copy of `program` in `folder` (a folder that others may enter) that nobody can run: the
// build tree may lie in a folder that only its owner enters, as a home directory is. Nothing
// when nobody cannot run the copy either (the folder is out of nobody's reach too).
inline std::optional<std::string> copy_for_nobody(const std::string& program,
                                                  const std::filesystem::path& folder) {
  const std::string copy = (folder / std::filesystem::path(program).filename()).string();
  std::error_code error;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error || ::chmod(copy.c_str(), 0755) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    become_nobody();
    std::_Exit(::access(copy.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) return std::nullopt;
  return copy;
}

}  // namespace pelimora::testing
