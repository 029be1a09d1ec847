#include "platform/leds/privileges.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "nobody.hpp"

namespace pelimora::leds {
namespace {

using pelimora::testing::become_nobody;
using pelimora::testing::running_as_root;

// In the child: exits 0 when root was given up for good to nobody.
[[noreturn]] void drop_and_check_nobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) std::_Exit(2);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const std::string user = drop_root();
  gid_t groups[4];
  const int group_count = ::getgroups(4, groups);
  const bool ok = user == "nobody" && ::getuid() == uid && ::geteuid() == uid &&
                  ::getgid() == gid && ::getegid() == gid && group_count == 1 && groups[0] == gid &&
                  ::setuid(0) != 0;
  std::_Exit(ok ? 0 : 1);
}

class DropRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!running_as_root()) GTEST_SKIP() << "needs root";
  }
};

TEST_F(DropRoot, BecomesTheUserWhoRanSudo) {
  EXPECT_EXIT(
      {
        const passwd* nobody = ::getpwnam("nobody");
        ::setenv("SUDO_UID", std::to_string(nobody->pw_uid).c_str(), 1);
        ::setenv("SUDO_GID", std::to_string(nobody->pw_gid).c_str(), 1);
        drop_and_check_nobody();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DropRoot, BecomesNobodyWithoutSudo) {
  EXPECT_EXIT(
      {
        ::unsetenv("SUDO_UID");
        ::unsetenv("SUDO_GID");
        drop_and_check_nobody();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DropRoot, SudoByRootItselfStillGivesUpRoot) {
  EXPECT_EXIT(
      {
        ::setenv("SUDO_UID", "0", 1);
        ::setenv("SUDO_GID", "0", 1);
        drop_and_check_nobody();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DropRoot, OrdinaryUserIsLeftAlone) {
  EXPECT_EXIT(
      {
        become_nobody();
        const uid_t uid = ::getuid();
        std::_Exit(drop_root().empty() && ::getuid() == uid ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelimora::leds
