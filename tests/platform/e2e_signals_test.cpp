// Signals sent to the program at the menu, on a pseudo-terminal that answers as a kitty terminal:
// every signal whose default action ends a process gives the terminal back (modes, keyboard
// protocol, main screen with the last screen printed on it, visible cursor) and then ends the
// program by that same signal; a signal ignored when the program started stays ignored.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "pty_run.hpp"

namespace pelimora::e2e {
namespace {

std::string name_of(int number) {
  const char* name = ::sigabbrev_np(number);
  return name != nullptr ? name : "RT" + std::to_string(number);
}

const std::vector<int> kEndingSignals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,   SIGTRAP,      SIGABRT,  SIGBUS,  SIGFPE,    SIGUSR1,
    SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU,  SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX, SIGPIPE};

// The address sanitizer takes these faults over once the terminal is restored, and ends the
// process by its own report.
bool ends_by_sanitizer_report([[maybe_unused]] int number) {
#ifdef __SANITIZE_ADDRESS__
  return number == SIGSEGV || number == SIGBUS || number == SIGFPE;
#else
  return false;
#endif
}

TEST(Signals, EachEndingSignalRestoresTheTerminalThenEndsTheProgramByItself) {
  for (const int number : kEndingSignals) {
    SCOPED_TRACE(name_of(number));
    PtyRun run;
    ASSERT_TRUE(run.reach_menu_as_kitty());
    run.signal(number);
    run.read_to_end();
    const int status = run.wait();
    if (!ends_by_sanitizer_report(number)) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    }
    EXPECT_TRUE(cooked(run.modes()));
    const std::string& out = run.output();
    const std::size_t leave = out.rfind(kLeaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    const std::size_t pop = out.rfind(kPopKeyboardFlags);
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(pop, leave) << "the keyboard protocol is popped on the alternate screen";
    EXPECT_GT(pop, out.rfind(kPushKeyboardFlags));
    const std::string restore = out.substr(pop);
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos) << "cursor visible";
    EXPECT_NE(restore.find("\x1b[0 q"), std::string::npos) << "default cursor shape";
    // The last screen follows on the main screen, with nothing drawn after it.
    EXPECT_NE(out.find("- 7 - FIN", leave), std::string::npos);
    EXPECT_EQ(out.find(kEnterAlternate, leave), std::string::npos);
  }
}

TEST(Signals, ASignalIgnoredAtStartStaysIgnored) {
  PtyRunSetup setup;
  setup.ignored_signals = {SIGHUP, SIGQUIT, SIGUSR1, SIGRTMIN, SIGABRT, SIGPIPE};
  PtyRun run(setup);
  ASSERT_TRUE(run.reach_menu_as_kitty());
  for (const int number : setup.ignored_signals) run.signal(number);
  // Still at the menu, and answering it.
  const std::size_t from = run.output().size();
  run.send("7\r");
  run.read_to_end();
  const int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(run.output().find(kLeaveAlternate, from), std::string::npos);
  EXPECT_TRUE(cooked(run.modes()));
}

}  // namespace
}  // namespace pelimora::e2e
