// pelimora-flash-leds as a user meets it: each way that flashing cannot start told apart in one
// line (no device, no right to it, a device another program holds, a board whose boot loader does
// not answer, a bad HEX file), the time limit, and its command line.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../deadlines.hpp"
#include "../hardware/nobody.hpp"
#include "pty.hpp"

namespace pelimora::serial_test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// These tests run pelimora-flash-leds as a separate process and judge it only by its exit status
// and by what it prints on its two output streams. flash_leds starts the command, gathers both
// streams and returns them with the status in a Ran. TempDir supplies files to pass as arguments,
// and a Pty takes the place of a board's serial device: the tests can read back what was sent to
// it, and nothing answers. Failures that end with status 1 go through expect_one_line, while
// command line errors end with status 2 and print the usage as well.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` (pelimora-flash-leds unless said) with `args`, as nobody when asked, to its end.
Ran flash_leds(const std::vector<std::string>& args, bool as_nobody = false,
               const std::string& program = PELIMORA_FLASH_LEDS) {
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (::pipe(out.data()) != 0 || ::pipe(err.data()) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // Only the child gives up its rights, so the test itself can still remove its files
    // afterwards. This must come before execv for the command to run without them.
    if (as_nobody) testing::become_nobody();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails. _Exit leaves without flushing the output buffers copied from
    // the test process, and the test then sees status 127.
    std::_Exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Ran run;
  // Both pipes are polled together: were they read one after the other, a child that filled the
  // second would block while the test waited on the first. The entries of `texts` follow the same
  // order.
  std::array<pollfd, 2> pipes{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  std::array<std::string*, 2> texts{&run.out, &run.err};
  // The command gives up on its own within 15 s; a minute at most here, whatever it does.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Counts the pipes not yet at their end. The write ends were closed above because read reports
  // the end only once no process holds one.
  int open = 2;
  while (open > 0 && ::poll(pipes.data(), pipes.size(), testing::milliseconds_until(end)) > 0) {
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      char buffer[512];
      // A hang-up also sets revents, without data to read; read then returns 0 and the pipe is
      // closed. An error is treated as the end too.
      const ssize_t n = ::read(pipes[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(pipes[i].fd);
        // poll skips an entry whose descriptor is negative, so the pipe that is left can still be
        // waited for.
        pipes[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& pipe : pipes) {
    if (pipe.fd >= 0) ::close(pipe.fd);
  }
  std::optional<int> status;
  // Waited for only if both pipes ended; after a timeout, status stays empty and the child is
  // killed below.
  if (open == 0) status = testing::wait_within(child, std::chrono::seconds(10));
  if (!status) {
    ADD_FAILURE() << "pelimora-flash-leds did not end within a minute";
    ::kill(child, SIGKILL);
    status = testing::wait_within(child, std::chrono::seconds(10));
  }
  const int raw = status.value_or(0);
  // A death by signal is told apart as in a shell: SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return run;
}

// A message is one line on standard error.
void expect_one_line(const Ran& run) {
  EXPECT_THAT(run.err, StartsWith("pelimora-flash-leds: "));
  EXPECT_THAT(run.err, EndsWith("\n"));
  // The first line break must be the last character. With empty text both sides would be npos and
  // equal, so the checks above are what catch a silent failure.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so the string has to be modifiable.
    std::string name = (std::filesystem::temp_directory_path() / "flash-leds-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = name;
    // Open to nobody, who must reach the files within.
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                   std::filesystem::perms::others_exec);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name, const std::string& text) const {
    const std::string path = (path_ / name).string();
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before its path is returned.
    std::ofstream(path) << text;
    return path;
  }

 private:
  std::filesystem::path path_;
};

TEST(FlashLeds, AMissingDeviceAsksWhetherTheBoardIsPluggedIn) {
  const Ran run = flash_leds({"/nonexistent/ttyACM9"});
  EXPECT_EQ(run.status, 1);
  expect_one_line(run);
  EXPECT_THAT(run.err, HasSubstr("no /nonexistent/ttyACM9: is the board plugged in?"));
}

TEST(FlashLeds, ARefusedPermissionNamesTheGroupToJoin) {
  const TempDir dir;
  const std::string device = dir.file("ttyACM0", "");
  // As root, the device is the dialout group's and nobody tries it; else the user has no right.
  const group* dialout = ::getgrnam("dialout");
  // Root passes the permission checks on files, so as root the refusal can only be seen by a child
  // running as nobody.
  const bool as_nobody = testing::running_as_root();
  std::string program = PELIMORA_FLASH_LEDS;
  if (as_nobody) {
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    const std::optional<std::string> copy = testing::copy_for_nobody(program, dir.path());
    if (!copy) GTEST_SKIP() << "nobody cannot enter " << dir.path().string() << " (TMPDIR)";
    program = *copy;
  } else {
    // Mode 0 refuses even the file's owner, as long as that is not root.
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);
  }
  const Ran run = flash_leds({device}, as_nobody, program);
  EXPECT_EQ(run.status, 1);
  expect_one_line(run);
  EXPECT_THAT(run.err, HasSubstr("cannot open " + device + ": Permission denied"));
  // Only in this case was the file given to dialout; otherwise its group depends on who runs the
  // test.
  if (as_nobody) {
    EXPECT_THAT(run.err, HasSubstr("the group dialout may use it (sudo usermod -aG dialout $USER"));
  }
}

TEST(FlashLeds, ABusyDeviceNamesTheProcessThatHoldsIt) {
  const Pty pty;
  const pid_t holder = ::fork();
  if (holder == 0) {
    // O_NOCTTY keeps the pty from becoming the holder's controlling terminal.
    const int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ::dup2(fd, STDIN_FILENO);
    ::execlp("sleep", "sleep", "60", nullptr);
    std::_Exit(127);
  }
  // The holder is in place once it runs sleep with the device open.
  const std::string comm = "/proc/" + std::to_string(holder) + "/comm";
  // Waits at most about 5 s (1000 times 5 ms). Without it, the command could run before the device
  // is open, or find the holder still under the test program's name.
  for (int i = 0; i < 1000; ++i) {
    std::string name;
    std::getline(std::ifstream(comm) >> std::ws, name);
    // With an error code, a link that is not there yet counts as no match instead of throwing.
    std::error_code error;
    if (name == "sleep" && std::filesystem::read_symlink(
                               "/proc/" + std::to_string(holder) + "/fd/0", error) == pty.path()) {
      break;
    }
    ::poll(nullptr, 0, 5);
  }
  const Ran run = flash_leds({pty.path()});
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(run.status, 1);
  expect_one_line(run);
  EXPECT_THAT(run.err, HasSubstr(pty.path() + " is in use by sleep (process " +
                                 std::to_string(holder) + "): close it"));
  // Nothing was sent to a device that another program holds.
  EXPECT_EQ(pty.pending(), "");
}

TEST(FlashLeds, ABoardThatNeverAnswersIsToldAfterBothBootLoadersSpeeds) {
  const Pty pty;
  const auto start = std::chrono::steady_clock::now();
  const Ran run = flash_leds({pty.path()});
  EXPECT_EQ(run.status, 1);
  expect_one_line(run);
  EXPECT_THAT(run.err, HasSubstr("no boot loader answered on " + pty.path() +
                                 " at 115200 or 57600 baud: is it an Arduino Uno or Nano"));
  EXPECT_THAT(run.out, HasSubstr("at 115200 baud\n"));
  EXPECT_THAT(run.out, HasSubstr("at 57600 baud\n"));
  // Two sync windows and resets: far within the 15 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  // Only sync requests went to a board that never answered.
  const std::string sent = pty.pending();
  ASSERT_FALSE(sent.empty());
  // The whole text must match, so it has to consist of complete pairs of '0' and a space, with no
  // other byte.
  EXPECT_THAT(sent, MatchesRegex("(0 )+"));
}

TEST(FlashLeds, TheTimeLimitEndsTheSearchForABootLoader) {
  const Pty pty;
  const auto start = std::chrono::steady_clock::now();
  const Ran run = flash_leds({"--timeout", "1", pty.path()});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 1);
  expect_one_line(run);
  // Only the first speed is named, as the one second runs out before 57600 baud is tried.
  EXPECT_THAT(run.err, HasSubstr("no boot loader answered on " + pty.path() +
                                 " at 115200 baud (gave up after 1 s on " + pty.path() + ")"));
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(FlashLeds, ABadHexFileIsToldWithItsLineBeforeTheDeviceIsOpened) {
  const TempDir dir;
  const std::string hex = dir.file("bad.hex", ":0100000000FF\n:0100010000FF\n:00000001FF\n");
  const Ran run = flash_leds({"--hex", hex, "/nonexistent/ttyACM9"});
  EXPECT_EQ(run.status, 1);
  expect_one_line(run);
  EXPECT_THAT(run.err, HasSubstr(hex + " is not a firmware in Intel HEX: line 2: a bad checksum"));
  // file() creates "x", but the path with ".none" added was never created.
  const Ran missing = flash_leds({"--hex", dir.file("x", "") + ".none", "/nonexistent/ttyACM9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot read the firmware "));
}

TEST(FlashLeds, HelpGoesToStandardOutput) {
  const Ran run = flash_leds({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, StartsWith("usage: pelimora-flash-leds [--baud 115200|57600] [--hex FILE]"));
  EXPECT_EQ(run.err, "");
}

TEST(FlashLeds, ABadCommandLineSaysWhatIsWrongWithStatus2) {
  // A value may follow its option as the next argument or after '=', and the message has the same
  // form for both.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--baud", "9600", "/dev/ttyACM0"}, "--baud 9600: the rate is 115200 or 57600"},
      {{"--baud=abc", "/dev/ttyACM0"}, "--baud abc: the rate is 115200 or 57600"},
      {{"--timeout", "0", "/dev/ttyACM0"}, "--timeout 0: a whole number of seconds from 1 to 300"},
      {{"--hex"}, "--hex needs a value"},
      {{"--speed", "1", "/dev/ttyACM0"}, "unknown option --speed"},
      {{}, "the board's DEVICE is needed"},
      {{"/dev/ttyACM0", "/dev/ttyACM1"}, "one DEVICE only: /dev/ttyACM1"},
  };
  for (const auto& [args, says] : cases) {
    const Ran run = flash_leds(args);
    EXPECT_EQ(run.status, 2) << says;
    // The usage follows the message here, so expect_one_line would not fit.
    EXPECT_THAT(run.err, StartsWith("pelimora-flash-leds: " + says + "\nusage: "));
  }
}

}  // namespace
}  // namespace pelimora::serial_test
