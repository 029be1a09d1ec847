/*
 * Finds the processes that have a device open by walking /proc and testing the descriptors of each
 * process, then words the result for a message. The match is by device number, not by path, so a
 * process that opened the same device under another name is found too. File system errors go to an
 * error_code and end that walk without a throw: a process that has exited or whose descriptors may
 * not be read counts as no holder.
 */
#include "platform/leds/device_holders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

std::string command_name(const std::filesystem::path& process) {
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? _("a program") : name;
}

bool holds(const std::filesystem::path& process, dev_t device) {
  std::error_code error;
  for (std::filesystem::directory_iterator fd(process / "fd", error), end; !error && fd != end;
       fd.increment(error)) {
    struct stat target {};
    // stat follows the descriptor's link to what is open, so sockets and plain files fail the
    // S_ISCHR test.
    if (::stat(fd->path().c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
        target.st_rdev == device) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<DeviceHolder> device_holders(const std::string& path) {
  std::vector<DeviceHolder> holders;
  struct stat device {};
  if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return holders;
  const pid_t self = ::getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    const std::string name = process->path().filename().string();
    pid_t pid = 0;
    const auto [rest, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only a name that is a number to its last character is a process: "812" passes, while "self"
    // does not parse.
    if (parsed != std::errc() || rest != name.data() + name.size() || pid == self) continue;
    if (holds(process->path(), device.st_rdev))
      holders.push_back({pid, command_name(process->path())});
  }
  return holders;
}

std::string holders_text(const std::vector<DeviceHolder>& holders) {
  std::string text;
  for (const DeviceHolder& holder : holders) {
    if (!text.empty()) text += ", ";
    text += holder.name + " (process " + std::to_string(holder.pid) + ")";
  }
  return text;
}

}  // namespace pelimora::leds
