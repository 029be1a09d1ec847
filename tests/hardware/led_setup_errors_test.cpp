// The set-up failures that stop the program before its screen takes over, each with a message
// that says what to do.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/io.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "nobody.hpp"
#include "platform/leds/led_output.hpp"
#include "platform/leds/parport_discovery.hpp"

namespace pelimora::leds {
namespace {

namespace fs = std::filesystem;
using pelimora::testing::become_nobody;
using pelimora::testing::running_as_root;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Gives the SetupError's message, or "(opened)" when there was none, a text that no test here
// expects. The returned output is dropped at once, and an exception of another type passes through
// to the test.
std::string setup_error_of(const std::string& mode) {
  try {
    open_led_output(mode);
  } catch (const SetupError& error) {
    return error.what();
  }
  return "(opened)";
}

// Exits 0 when opening `mode` fails with a message holding `expected`, printing the message.
[[noreturn]] void expect_refusal_and_exit(const std::string& mode, const std::string& expected) {
  const std::string message = setup_error_of(mode);
  // EXPECT_EXIT matches its pattern against what the child wrote to standard error, so the message
  // has to go there for the caller's second check.
  std::cerr << message << '\n';
  // _Exit ends the forked child without running static destructors or exit handlers inherited from
  // the test program.
  std::_Exit(message.find(expected) != std::string::npos ? 0 : 1);
}

// Only these two addresses count: a machine whose single port is at 632 gives false, and the tests
// about a missing port still run there.
bool has_parallel_ports() {
  const auto ports = find_parallel_ports(kParportProcDir, "/dev");
  return ports.contains(888) || ports.contains(956);
}

class DeviceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("led-setup-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Set explicitly, whatever the umask is: nobody must be able to enter the folder, or the
    // refusal would come from the folder and not from the mode of the file in it.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes an empty regular file. The temporary stream is destroyed at the end of its statement, so
  // the file is closed before its path is returned.
  std::string file(const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "";
    return path.string();
  }

  fs::path dir_;
};

TEST_F(DeviceFiles, MissingDeviceIsNamedWithTheDriverToLoad) {
  EXPECT_THAT(setup_error_of("ppdev:" + (dir_ / "parport9").string()),
              AllOf(HasSubstr("cannot open " + (dir_ / "parport9").string()),
                    HasSubstr("No such file or directory"), HasSubstr("modprobe ppdev")));
}

// The file exists and can be opened, so the refusal has to come from finding out what it is. The
// whole message is compared, not a part of it.
TEST_F(DeviceFiles, NamedDeviceThatIsNoParallelPortIsRefusedAtOnce) {
  const std::string path = file("not-a-port");
  EXPECT_EQ(setup_error_of("ppdev:" + path), path + " is not a parallel-port device");
}

TEST_F(DeviceFiles, PermissionDeniedNamesTheGroupThatGrantsAccess) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to make a device that nobody cannot open";
  const group* lp = ::getgrnam("lp");
  if (lp == nullptr) GTEST_SKIP() << "no group lp";
  const std::string path = file("parport0");
  // Owner root, group lp and mode 0660 leave nothing for others. become_nobody also clears the
  // supplementary groups, so the child falls under "others" and is denied.
  ASSERT_EQ(::chown(path.c_str(), 0, lp->gr_gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  // Two parts of one message are checked: status 0 says the child found the first, and the pattern
  // finds the usermod advice in its standard error.
  EXPECT_EXIT(
      {
        become_nobody();
        expect_refusal_and_exit("ppdev:" + path, "Permission denied; members of the group lp");
      },
      ::testing::ExitedWithCode(0), "sudo usermod -aG lp");
}

// Turning the right off needs no privilege on Linux, so an ordinary user can ask too. Any failure
// other than ENOSYS still means that the call exists.
bool kernel_has_ioperm() {
  errno = 0;
  return ::ioperm(888, 1, 0) == 0 || errno != ENOSYS;
}

TEST(LedSetup, IoportWithoutTheRightSaysWhatIsNeeded) {
  // This case comes first because without the call even root is refused, with a different message.
  if (!kernel_has_ioperm()) {
    EXPECT_THAT(setup_error_of("ioport"), HasSubstr("this kernel was built without it"));
    return;
  }
  if (!running_as_root()) {
    EXPECT_THAT(setup_error_of("ioport"), HasSubstr("needs root or CAP_SYS_RAWIO"));
    return;
  }
  EXPECT_EXIT(
      {
        become_nobody();
        expect_refusal_and_exit("ioport", "cannot take I/O port 888");
      },
      ::testing::ExitedWithCode(0), "needs root or CAP_SYS_RAWIO");
}

// The eight line numbers are well formed, so the text passes the parser and the failure comes from
// looking for the chip.
TEST(LedSetup, MissingGpioChip) {
  EXPECT_THAT(setup_error_of("gpio:no-such-chip:0,1,2,3,4,5,6,7"),
              HasSubstr("GPIO chip no-such-chip not found"));
}

TEST(LedSetup, PpdevWithoutAnyPortTellsHowToGetOne) {
  if (has_parallel_ports()) GTEST_SKIP() << "this machine has a parallel port";
  EXPECT_THAT(setup_error_of("ppdev"),
              AllOf(HasSubstr("no parallel port at 888 or 956"), HasSubstr("--leds ppdev:")));
}

// Unlike ppdev, auto does not fail here: it returns an output that carries the reason in its
// description and throws on a write.
TEST(LedSetup, AutoWithoutAnyPortGoesOnWithTheBoardAndSaysWhy) {
  if (has_parallel_ports()) GTEST_SKIP() << "this machine has a parallel port";
  const auto output = open_led_output("auto");
  ASSERT_NE(output, nullptr);
  EXPECT_THAT(output->description(), HasSubstr("no parallel port at 888"));
  EXPECT_THROW(output->write(888, 1), DeviceError);
}

// A null pointer stands for the board alone, so callers must test the result before using it, as
// led_writer does.
TEST(LedSetup, BoardAloneOpensNothing) {
  EXPECT_EQ(open_led_output("board"), nullptr);
}

}  // namespace
}  // namespace pelimora::leds
