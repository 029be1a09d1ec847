// Redirected input and output: the keys come from standard input, the output is plain UTF-8 text
// in print order, and the run ends when the input has ended and a key is needed.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

struct PipedRun {
  std::string output;
  int status;
};

PipedRun run_piped(const std::string& input, const std::string& arguments) {
  const std::string in = temporary_path("piped_in.txt");
  std::ofstream(in) << input;
  // A run that hangs ends with status 124 rather than holding up the suite.
  const std::string command = "timeout 60 " + std::string(PELIMORA_BINARY) + " " + arguments +
                              " < " + shell_word(in) + " 2>&1; echo \"[exit $?]\"";
  PipedRun run{output_of(command), 0};
  const std::size_t mark = run.output.rfind("[exit ");
  run.status = std::stoi(run.output.substr(mark + 6));
  run.output.resize(mark);
  return run;
}

TEST(EndToEnd, APipedScriptLightsItsLedsAndEndsAtTheEndOfItsInput) {
  const std::string log = temporary_path("piped_leds.txt");
  const PipedRun run = run_piped("888\n2\n5\n", "--leds board --led-log " + shell_word(log));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(file_text(log).substr(file_text(log).find(' ')), " 5\n") << "LEDs 0 and 2, left lit";
  // Plain text in print order, with the accented letters in UTF-8 and no escape sequence.
  EXPECT_EQ(run.output.rfind("Donnez l'adresse du port parallèle de l'ordinateur (en décimal) \n"
                             "888 sur la plupart des ordinateurs, 956 pour IBM & Goupil\n? 888\n",
                             0),
            0u)
      << run.output;
  EXPECT_NE(run.output.find("Module PELIMORA - port parallèle\n"), std::string::npos);
  // The menu's prompt on the row of its label, as on the screen.
  EXPECT_NE(run.output.find("\nChoix : ? 2\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(300 pour finir) ? 5\n"), std::string::npos);
  EXPECT_TRUE(run.output.ends_with("une touche pour continuer ...\n")) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

TEST(EndToEnd, ACrLfScriptAndTheClosingWaitOfAStopNeedNoKey) {
  // 40000 overflows the LED byte: the error report, and no closing wait when redirected.
  const PipedRun run = run_piped("888\r\n2\r\n40000\r\n", "--leds board");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Dépassement de capacité dans ligne "), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("retourner au système"), std::string::npos);
}

TEST(EndToEnd, AChaserWhoseKeysHaveRunOutEnds) {
  // Nothing can stop the chaser once the input has ended: the run ends instead of running on.
  const PipedRun run = run_piped("888\n4\n0\n", "--leds board");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("? 0\n"), std::string::npos) << run.output;
}

TEST(EndToEnd, OutputThatNobodyReadsAnyMoreEndsTheRun) {
  // A count to 1000 (a quarter of an hour) whose reader quits after ten bytes: the run ends at
  // its next wait, with status 0, as at the end of its input.
  const std::string command =
      "( { printf '888\\n3\\n1000\\n' | timeout 60 " + std::string(PELIMORA_BINARY) +
      " --leds board; echo \"[exit $?]\" >&3; } | head -c 10 >/dev/null ) 3>&1";
  const std::string out = output_of(command);
  EXPECT_EQ(out, "[exit 0]\n");
}

TEST(EndToEnd, OutputThatCannotBeWrittenEndsTheRunWithOneLineAndStatusOne) {
  // A full disk is a failure, not an ending: told on standard error, status 1.
  const std::string command = "printf '888\\n3\\n100\\n' | timeout 60 " +
                              std::string(PELIMORA_BINARY) +
                              " --leds board 2>&1 >/dev/full; echo \"[exit $?]\"";
  EXPECT_EQ(output_of(command),
            "pelimora: cannot write the standard output: No space left on device; what it holds is "
            "cut short\n[exit 1]\n");
}

TEST(EndToEnd, OutputRedirectedWhileTheKeysComeFromTheTerminalKeepsItsLineEnds) {
  // pelimora | tee: the keys are read raw from the terminal, which still shows the text that
  // tee passes on, each line from its first column.
  TmuxTerminal terminal("--leds board | cat", 80, 26);
  ASSERT_TRUE(terminal.wait_for_text("pour IBM & Goupil"));
  EXPECT_NE(terminal.text().find("\n888 sur la plupart des ordinateurs"), std::string::npos)
      << terminal.text();
  ASSERT_TRUE(terminal.enter("888", "- 7 - FIN"));
  EXPECT_TRUE(terminal.enter("7", "modes-restored\n[exit 0]"));
}

TEST(EndToEnd, BadOptionsAreRefusedWithAPointerToTheHelp) {
  for (const char* arguments :
       {"--no-such-option", "--leds", "extra-word", "--leds BOARD", "--leds gpio:gpiochip0:1,2"}) {
    const PipedRun bad = run_piped("", arguments);
    EXPECT_EQ(bad.status, 2) << arguments;
    EXPECT_NE(bad.output.find("Try 'pelimora --help'"), std::string::npos) << bad.output;
  }
  // What is wrong is said: the unknown letter is named, also in a group with a known one.
  const struct {
    const char* arguments;
    const char* line;
  } faults[] = {
      {"-x", "unrecognized option: -x"},
      {"-xV", "unrecognized option: -x"},
      {"--leds board -xh", "unrecognized option: -x"},
      {"--window -xV", "unrecognized option: -x"},
      {"--nothing=3", "unrecognized option: --nothing=3"},
      {"--led", "option --led is ambiguous (--leds, --led-log, --led-log-limit, --led-vcd)"},
      {"--re=x", "option --re is ambiguous (--record, --replay, --replay-speed)"},
      {"--help=3", "option --help takes no argument"},
      {"--win=1", "option --window takes no argument"},
      {"--led-log ''", "option --led-log needs a file name"},
      {"--led-log-limit 5X",
       "option --led-log-limit needs a size such as 5000, 200k, 100M or 2G, or 0 for none: not 5X"},
      {"--record=''", "option --record needs a file name"},
      {"--record a --replay b", "--record and --replay cannot go together"},
      {"--force", "--force goes with --record"},
      {"--replay-speed 2", "--replay-speed goes with --replay"},
      {"--replay a --replay-speed 65", "--replay-speed takes 0.25 to 64 or max, not \"65\""},
      {"--replay a --replay-speed 0.2", "--replay-speed takes 0.25 to 64 or max, not \"0.2\""},
      {"--replay a --replay-speed fast", "--replay-speed takes 0.25 to 64 or max, not \"fast\""},
      {"--view=Board", "invalid view 'Board' for --view (console, both or board)"},
      {"--aspect 16:9", "invalid ratio '16:9' for --aspect (1:1 or 4:3)"},
      {"--board-value=1", "option --board-value takes no argument"},
  };
  for (const auto& fault : faults) {
    EXPECT_EQ(
        run_piped("", fault.arguments).output,
        "pelimora: " + std::string(fault.line) + "\nTry 'pelimora --help' for more information.\n")
        << fault.arguments;
  }
  const PipedRun help = run_piped("", "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* named : {"--leds", "--led-log", "--printer", "Alt+P", "Alt+E", "Alt+B", "80x24",
                            "80x27", "TERM", "ESCDELAY"}) {
    EXPECT_NE(help.output.find(named), std::string::npos) << named;
  }
  // The short options are the long ones.
  EXPECT_EQ(run_piped("", "-h").output, help.output);
  const PipedRun version = run_piped("", "--version");
  EXPECT_EQ(version.output.rfind("pelimora ", 0), 0u) << version.output;
  EXPECT_EQ(run_piped("", "-V").output, version.output);
  const PipedRun log = run_piped("", "--led-log /nonexistent-directory/leds.txt");
  EXPECT_EQ(log.status, 1);
}

TEST(EndToEnd, TheLedLogStopsAtItsLimitAndTheRunGoesOn) {
  // ASCII coding: each key's code on the LEDs, a line of the log each.
  const std::string log = temporary_path("limited_leds.txt");
  const PipedRun run = run_piped("888\n5\n" + std::string(200, 'a'),
                                 "--leds board --led-log-limit=100 --led-log " + shell_word(log));
  EXPECT_EQ(run.status, 0);
  // The lesson goes on past the log's end.
  const std::string code = "son code ASCII est  97";
  EXPECT_NE(run.output.find(code, run.output.find("pelimora: LED log")), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("pelimora: LED log: it reached its limit of 100 bytes and stops "
                            "(--led-log-limit=SIZE, 0 for none)\n"),
            std::string::npos)
      << run.output;
  const std::string lines = file_text(log);
  const std::string last =
      "# the LED log stops here: it reached its limit of 100 bytes (--led-log-limit)\n";
  ASSERT_TRUE(lines.ends_with(last)) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 9) << lines;
}

TEST(EndToEnd, APlatformThatCannotBeSetUpEndsWithOneLineAndStatusOne) {
  // With few file descriptors allowed the set-up fails after the LED outputs and the printer were
  // opened: in the host (its signal wake-up pipe) or in the terminal front end (its input reader).
  // Descriptors that the test runner passed on are closed first, so that the count is exact.
#ifdef PELIMORA_SANITIZED
  // The sanitizers' runtime needs descriptors of its own to check memory, and reports false
  // errors without them.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  struct Case {
    int descriptors;
    std::string line;
  };
  const std::string advice =
      ": Too many open files; the program may open no more files: raise the limit (ulimit -n) and "
      "start again\n";
  const Case cases[] = {
      {4, "pelimora: cannot make the signals' wake-up (pipe)" + advice},
      {5, "pelimora: cannot make the keyboard reader's wake-up (eventfd)" + advice}};
  const std::string in = temporary_path("setup_in.txt");
  std::ofstream(in) << "888\n";
  for (const Case& c : cases) {
    const std::string script = temporary_path("setup.sh");
    std::ofstream(script) << "for fd in $(ls /proc/$$/fd); do\n"
                          << "  [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"\n"
                          << "done\n"
                          << "ulimit -n " << c.descriptors << "\n"
                          << "exec " << shell_word(PELIMORA_BINARY) << " --leds board\n";
    const std::string command = "timeout 60 bash " + shell_word(script) + " < " + shell_word(in) +
                                " 2>&1; echo \"[exit $?]\"";
    EXPECT_EQ(output_of(command), c.line + "[exit 1]\n") << c.descriptors;
  }
  // A start that fails once the LED log is open leaves it as it was: the log takes the fourth
  // descriptor, and the host's pipe cannot have two more.
  const std::string log = temporary_path("kept_leds.txt");
  std::ofstream(log) << "yesterday's lesson\n";
  const std::string script = temporary_path("setup_log.sh");
  std::ofstream(script) << "for fd in $(ls /proc/$$/fd); do\n"
                        << "  [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"\n"
                        << "done\n"
                        << "ulimit -n 5\n"
                        << "exec " << shell_word(PELIMORA_BINARY) << " --leds board --led-log "
                        << shell_word(log) << "\n";
  EXPECT_EQ(output_of("timeout 60 bash " + shell_word(script) + " < " + shell_word(in) +
                      " 2>&1; echo \"[exit $?]\""),
            "pelimora: cannot make the signals' wake-up (pipe)" + advice + "[exit 1]\n");
  EXPECT_EQ(file_text(log), "yesterday's lesson\n");
}

}  // namespace
}  // namespace pelimora::e2e
