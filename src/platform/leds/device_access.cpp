#include "platform/leds/device_access.hpp"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pelimora::leds {
namespace {

std::string group_advice(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "";
  const group* owner = ::getgrgid(status.st_gid);
  if (owner == nullptr || status.st_gid == 0 || (status.st_mode & S_IRWXG) == 0) {
    return "; run as root or give your user access to it";
  }
  const std::string name = owner->gr_name;
  return "; members of the group " + name + " may use it (sudo usermod -aG " + name +
         " $USER, then log in again)";
}

}  // namespace

std::string open_failure(const std::string& path, int error) {
  std::string message = "cannot open " + path + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) message += group_advice(path);
  return message;
}

}  // namespace pelimora::leds
