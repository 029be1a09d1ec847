/*
 * Builds the message for a failed open from the path and errno, and for EACCES or EPERM adds
 * advice drawn from the device's owner, group and mode.
 */
#include "platform/leds/device_access.hpp"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

std::string group_advice(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "";
  const group* owner = ::getgrgid(status.st_gid);
  // Joining the group helps only if its mode bits grant something, so a device with mode 0600, or
  // one in group 0, gets the general advice.
  if (owner == nullptr || status.st_gid == 0 || (status.st_mode & S_IRWXG) == 0) {
    return _("; run as root or give your user access to it");
  }
  return translation::fill(
      _("; members of the group %1$s may use it (sudo usermod -aG %1$s $USER, then log in again)"),
      {owner->gr_name});
}

}  // namespace

std::string open_failure(const std::string& path, int error) {
  std::string message = translation::fill(_("cannot open %s: %s"), {path, std::strerror(error)});
  if (error == EACCES || error == EPERM) message += group_advice(path);
  return message;
}

}  // namespace pelimora::leds
