/*
 * Tests how root is given up, each time in a death-test child because the change cannot be undone
 * in the test program itself. The child prepares the environment, calls drop_root directly or
 * through open_host_setup, and reports the outcome as its exit status. The parent stays root, so
 * it can run the next case and clean up.
 */
#include "platform/leds/privileges.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "nobody.hpp"
#include "platform/leds/ioport_output.hpp"
#include "platform/linux/command_line.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace pelimora::leds {
namespace {

using pelimora::testing::become_nobody;
using pelimora::testing::running_as_root;

// In the child: exits 0 when root was given up for good to nobody.
[[noreturn]] void drop_and_check_nobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) std::_Exit(2);
  // Copied before drop_root runs, because getpwnam returns static storage that a later lookup may
  // overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const std::string user = drop_root();
  gid_t groups[4];
  // With more than four groups getgroups returns -1, which fails the check just as a wrong count
  // does. So no group kept from root can go unnoticed.
  const int group_count = ::getgroups(4, groups);
  // The real and effective ids must both have changed. The last condition tries to become root
  // again, which would succeed if the saved user id were still 0.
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
  // The variables are set inside the child, so the environment of the test program and of the
  // later tests stays as it was.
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

// Taking SUDO_UID 0 at its word would leave the process as root, so nobody is expected here as
// well.
TEST_F(DropRoot, SudoByRootItselfStillGivesUpRoot) {
  EXPECT_EXIT(
      {
        ::setenv("SUDO_UID", "0", 1);
        ::setenv("SUDO_GID", "0", 1);
        drop_and_check_nobody();
      },
      ::testing::ExitedWithCode(0), "");
}

// An empty name is how drop_root says that it changed nothing.
TEST_F(DropRoot, OrdinaryUserIsLeftAlone) {
  EXPECT_EXIT(
      {
        become_nobody();
        const uid_t uid = ::getuid();
        std::_Exit(drop_root().empty() && ::getuid() == uid ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With --leds ioport, root is given up before the LED log is opened: a file that only root may
// write (or a link to one) is refused, not emptied.
TEST_F(DropRoot, TheLedLogIsOpenedWithTheUsersRightsOnceIoportGaveUpRoot) {
#if defined(__x86_64__) || defined(__i386__)
  // Tries the right and hands it back at once. Without it, opening ioport would fail before the
  // log is reached.
  if (::ioperm(kFirstParallelPort, 1, 1) != 0) GTEST_SKIP() << "no I/O port rights here";
  ::ioperm(kFirstParallelPort, 1, 0);
#else
  GTEST_SKIP() << "--leds ioport is x86 only";
#endif
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pelimora-root-" + std::to_string(::getpid()));
  // Only root may enter this folder, so creating leds.txt fails with "Permission denied" once the
  // child is nobody, and succeeds if it is still root.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  const std::string log = folder / "leds.txt";
  // The status tells the outcomes apart: 0 for the expected refusal, 1 when the log was opened, 2
  // for another runtime error and 3 when the LED set-up itself failed.
  EXPECT_EXIT(
      {
        const passwd* nobody = ::getpwnam("nobody");
        ::setenv("SUDO_UID", std::to_string(nobody->pw_uid).c_str(), 1);
        ::setenv("SUDO_GID", std::to_string(nobody->pw_gid).c_str(), 1);
        linux_platform::Options options;
        options.leds = "ioport";
        options.led_log = log;
        try {
          const linux_platform::HostSetup setup = linux_platform::open_host_setup(options);
        } catch (const SetupError&) {
          std::_Exit(3);
        } catch (const std::runtime_error& error) {
          std::_Exit(std::strstr(error.what(), "Permission denied") != nullptr ? 0 : 2);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  // Checked by the parent, which is still root and can look into the folder.
  EXPECT_FALSE(std::filesystem::exists(log));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pelimora::leds
