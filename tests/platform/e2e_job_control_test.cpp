// Job control from an interactive bash: a stopped program gives the terminal back to the shell,
// takes it again with a full redraw when brought back with fg, and goes on where it was; a job
// sent on with bg leaves the terminal to the shell until fg.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_screen.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

// Starts the program from the shell and answers the address dialogue.
bool start_at_menu(TmuxTerminal& terminal, const std::string& arguments) {
  if (!terminal.wait_for_text("$")) return false;
  terminal.type(std::string(PELIMORA_BINARY) + " " + arguments);
  terminal.keys("Enter");
  return reach_menu(terminal);
}

// The shell has the terminal: main screen, cursor shown, its own prompt.
void expect_shell_has_the_terminal(TmuxTerminal& terminal) {
  EXPECT_EQ(terminal.pane("#{alternate_on}"), "0");
  EXPECT_EQ(terminal.pane("#{cursor_flag}"), "1");
  terminal.type("echo shell-answers");
  terminal.keys("Enter");
  EXPECT_TRUE(terminal.wait_for_text("\nshell-answers"));
}

TEST(JobControl, AStoppedCountGivesTheTerminalBackAndGoesOnAfterFg) {
  const std::string log = temporary_path("job_leds.txt");
  TmuxTerminal terminal(TmuxTerminal::InteractiveShell{}, 100, 30);
  ASSERT_TRUE(start_at_menu(terminal, "--leds board --led-log " + shell_word(log)));
  ASSERT_TRUE(terminal.enter("3", "N = ?"));
  ASSERT_TRUE(terminal.enter("1000", "N = ? 1000"));
  ASSERT_TRUE(wait_for_lines(log, 2));

  ::kill(terminal.program_pid(), SIGTSTP);
  ASSERT_TRUE(terminal.wait_for_text("Stopped"));
  ASSERT_TRUE(terminal.wait_for_pane("#{alternate_on}", "0"));
  expect_shell_has_the_terminal(terminal);
  const std::size_t lines_when_stopped = line_count(log);

  terminal.type("fg");
  terminal.keys("Enter");
  // The whole screen again on the alternate screen, which tmux cleared: the count's prompt at the
  // top and the count at row 12, going on from where it stopped.
  ASSERT_TRUE(terminal.wait_for_pane("#{alternate_on}", "1"));
  ASSERT_TRUE(terminal.wait_for([](const std::string& screen) {
    const auto rows = rows_of(screen);
    return rows.size() > 11 && rows[0].find("N = ? 1000") != std::string::npos &&
           rows[11].find_first_not_of(' ') != std::string::npos;
  }));
  ASSERT_TRUE(wait_for_lines(log, lines_when_stopped + 1));
  // Ctrl+Z typed into the program is a key like another (it ends the step early), not a stop.
  terminal.keys("C-z");
  ASSERT_TRUE(wait_for_lines(log, lines_when_stopped + 2));
  EXPECT_EQ(terminal.pane("#{alternate_on}"), "1");
  const auto lines = rows_of(file_text(log));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(lines[i].find(' ') + 1), std::to_string(i + 1)) << "count in order";
  }
}

TEST(JobControl, BgLeavesTheTerminalToTheShellUntilFg) {
  TmuxTerminal terminal(TmuxTerminal::InteractiveShell{}, 100, 30);
  ASSERT_TRUE(start_at_menu(terminal, "--leds board"));
  ::kill(terminal.program_pid(), SIGTSTP);
  ASSERT_TRUE(terminal.wait_for_text("Stopped"));

  terminal.type("bg");
  terminal.keys("Enter");
  // Continued in the background, the program stops again as soon as it would touch the
  // terminal, which stays the shell's.
  bool stopped_again = false;
  for (int attempt = 0; attempt < 100 && !stopped_again; ++attempt) {
    terminal.type("jobs");
    terminal.keys("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string screen = terminal.text();
    stopped_again = screen.find("Stopped", screen.find("$ bg")) != std::string::npos;
  }
  EXPECT_TRUE(stopped_again) << terminal.text();
  expect_shell_has_the_terminal(terminal);

  terminal.type("fg");
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for_pane("#{alternate_on}", "1"));
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("7", "$"));
  ASSERT_TRUE(terminal.wait_for_pane("#{alternate_on}", "0"));
  EXPECT_EQ(terminal.pane("#{cursor_flag}"), "1");
}

}  // namespace
}  // namespace pelimora::e2e
