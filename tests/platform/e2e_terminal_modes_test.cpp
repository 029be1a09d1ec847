// The program on a pseudo-terminal whose other side this test plays: the keyboard protocol is
// pushed only for a terminal that answers its query, on the alternate screen, and popped there
// before leaving it, also when a signal ends the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "pty_run.hpp"

namespace pelimora::e2e {
namespace {

constexpr const char* kQuery = kKeyboardQuery;
constexpr const char* kPush = kPushKeyboardFlags;
constexpr const char* kPop = kPopKeyboardFlags;

TEST(TerminalModes, TheKeyboardProtocolIsPushedOnlyWhereTheTerminalAnswers) {
  struct Case {
    const char* answer;
    bool pushed;
  };
  for (const Case& c : {Case{"\x1b[?0u\x1b[?62;22c", true}, Case{"\x1b[?62;22c", false}}) {
    PtyRun run;
    ASSERT_TRUE(run.read_until(kQuery));
    run.send(c.answer);
    ASSERT_TRUE(run.read_until("pour IBM & Goupil"));
    const std::size_t push = run.output().find(kPush);
    EXPECT_EQ(push != std::string::npos, c.pushed) << c.answer;
    if (c.pushed) {
      EXPECT_GT(push, run.output().find(kEnterAlternate));
    }
    run.signal(SIGTERM);
    run.read_to_end();
    const int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    const std::size_t leave = run.output().rfind(kLeaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    const std::size_t pop = run.output().rfind(kPop);
    if (c.pushed) {
      ASSERT_NE(pop, std::string::npos);
      EXPECT_LT(pop, leave) << "popped on the alternate screen";
    } else {
      EXPECT_EQ(pop, std::string::npos);
    }
    // Colours, cursor shape and visibility come back before the main screen does.
    const std::string tail = run.output().substr(push == std::string::npos ? 0 : push);
    for (const char* restore : {"\x1b[0m", "\x1b[0 q", "\x1b[?25h"}) {
      EXPECT_NE(tail.find(restore), std::string::npos) << restore;
    }
  }
}

}  // namespace
}  // namespace pelimora::e2e
