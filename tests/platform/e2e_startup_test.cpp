// What the program makes of how it was started: a standard descriptor closed (each is opened on
// /dev/null before anything else, so the LED log or a pipe of the program's own never takes its
// number), and a terminal whose type cannot show the screen.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_screen.hpp"
#include "pty_run.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

// The LED log holds only its own lines: "<seconds> <byte>".
void expect_log_bytes(const std::string& log, const std::vector<std::string>& bytes) {
  const auto lines = rows_of(file_text(log));
  ASSERT_EQ(lines.size(), bytes.size()) << file_text(log);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t blank = lines[i].find(' ');
    ASSERT_NE(blank, std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].substr(blank + 1), bytes[i]);
    EXPECT_EQ(lines[i].find_first_not_of("0123456789."), blank) << lines[i];
  }
}

// Waits until the program has made the window's terminal raw (it reads its keys there).
bool wait_for_raw_mode(TmuxTerminal& terminal) {
  const std::string tty = terminal.pane("#{pane_tty}");
  return eventually([&] {
    return output_of("stty -a -F " + shell_word(tty)).find("-icanon") != std::string::npos;
  });
}

TEST(Descriptors, ClosedInputIsInputAtItsEnd) {
  TmuxTerminal terminal("--leds board <&-", 100, 30);
  // The dialogue is drawn, then the run ends as at the end of redirected input.
  ASSERT_TRUE(terminal.wait_for_text("[exit 0]"));
  EXPECT_NE(terminal.text().find("modes-restored"), std::string::npos);
  EXPECT_NE(terminal.text().find("pour IBM & Goupil"), std::string::npos) << terminal.text();
}

TEST(Descriptors, ClosedOutputIsOutputThrownAway) {
  const std::string log = temporary_path("closed_out.txt");
  TmuxTerminal terminal("--leds board --led-log " + shell_word(log) + " >&-", 100, 30);
  ASSERT_TRUE(wait_for_raw_mode(terminal));
  // The keys still come from the terminal: the functional test, then the end.
  terminal.type("888");
  terminal.keys("Enter");
  terminal.type("1");
  terminal.keys("Enter");
  ASSERT_TRUE(wait_for_lines(log, 2));
  terminal.type("7");
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for_text("[exit 0]"));
  EXPECT_NE(terminal.text().find("modes-restored"), std::string::npos);
  EXPECT_EQ(terminal.text().find("IBM"), std::string::npos) << terminal.text();
  expect_log_bytes(log, {"255", "0"});
}

TEST(Descriptors, ClosedErrorOutputChangesNothingElse) {
  const std::string log = temporary_path("closed_err.txt");
  TmuxTerminal terminal("--leds board --led-log " + shell_word(log) + " 2>&-", 100, 30);
  ASSERT_TRUE(reach_menu(terminal));
  ASSERT_TRUE(terminal.enter("1", "- 7 - FIN"));
  ASSERT_TRUE(wait_for_lines(log, 2));
  ASSERT_TRUE(terminal.enter("7", "[exit 0]"));
  EXPECT_NE(terminal.text().find("modes-restored"), std::string::npos);
  expect_log_bytes(log, {"255", "0"});
}

TEST(TerminalType, ATerminalThatCannotShowTheScreenIsToldSoInOneLine) {
  PtyRunSetup dumb;
  dumb.environment = {{"TERM", "dumb"}};
  PtyRunSetup unset;
  unset.unset_environment = {"TERM"};
  for (const PtyRunSetup& setup : {dumb, unset}) {
    PtyRun run(setup);
    run.read_to_end();
    const int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << run.output();
    EXPECT_EQ(std::count(run.output().begin(), run.output().end(), '\n'), 1) << run.output();
    EXPECT_NE(run.output().find("TERM"), std::string::npos) << run.output();
  }
  // Output away from the terminal does not need its type.
  const std::string piped = output_of("printf '888\\n7\\n' | TERM=dumb " +
                                      std::string(PELIMORA_BINARY) + "; echo \"[$?]\"");
  EXPECT_NE(piped.find("pour IBM & Goupil"), std::string::npos) << piped;
  EXPECT_TRUE(piped.ends_with("[0]\n")) << piped;
}

}  // namespace
}  // namespace pelimora::e2e
