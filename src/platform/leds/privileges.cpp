/*
 * Moves the process from root to another user and checks that root cannot be regained. drop_root
 * picks the target first, then changes the supplementary groups, the group and the user in that
 * order, and looks up the name last.
 */
#include "platform/leds/privileges.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/leds/led_output.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::leds {
namespace {

struct Identity {
  uid_t uid;
  gid_t gid;
};

std::optional<unsigned long> number_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  // strtoul reports overflow through errno, which a success leaves as it was, so it is cleared
  // first.
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

Identity target_identity() {
  const auto sudo_uid = number_from_environment("SUDO_UID");
  const auto sudo_gid = number_from_environment("SUDO_GID");
  // Both variables must be numbers, and a SUDO_UID of 0 is not taken, as the process would stay
  // root.
  if (sudo_uid && sudo_gid && *sudo_uid != 0) {
    return {static_cast<uid_t>(*sudo_uid), static_cast<gid_t>(*sudo_gid)};
  }
  if (::getuid() != 0) return {::getuid(), ::getgid()};
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw SetupError(_("cannot give up root: there is no user nobody"));
  return {nobody->pw_uid, nobody->pw_gid};
}

}  // namespace

std::string drop_root() {
  if (::geteuid() != 0 && ::getuid() != 0) return "";
  const Identity target = target_identity();
  // Supplementary groups first: they are root's and setgroups needs root.
  if (::setgroups(1, &target.gid) != 0 || ::setgid(target.gid) != 0 || ::setuid(target.uid) != 0) {
    throw SetupError(translation::fill(_("cannot give up root: %s"), {std::strerror(errno)}));
  }
  // setuid called by root replaces the real, effective and saved user, so asking for root again
  // must fail.
  if (::setuid(0) == 0) throw SetupError(_("cannot give up root: root came back"));
  const passwd* user = ::getpwuid(target.uid);
  // A user without a passwd entry is named by number, such as "uid 1000".
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(target.uid);
}

}  // namespace pelimora::leds
