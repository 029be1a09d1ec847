// Recording a session in a real terminal and replaying it: the same last screen, the same LED
// bytes line for line in the log, at real speed at the recorded times, and the LED trace that
// sigrok reads with the same transitions.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_screen.hpp"
#include "tmux_terminal.hpp"

namespace pelimora::e2e {
namespace {

// Drives the program through tmux, records what a learner types, then replays that recording and
// compares what the two runs leave behind. Screens pass through console_rows, which trims them to
// the program's own picture, and LED logs are compared as bytes alone or with their times,
// depending on the replay speed. Other tests replay a stored session against its saved screen and
// log, or check refusals and write errors. The last one turns both the LED log and sigrok's
// reading of the trace into lists of time and byte. Logs and recordings are read only once the
// program has ended, so that they are complete.
constexpr int kColumns = 100;
// The full-speed test looks for "size=100x30" in the recording's header, so a change to either
// constant must be made there too.
constexpr int kRows = 30;
// A stored session is a group of files with one stem: .txt is the recording, .screen and .leds are
// what its replay must give.
const std::string kSessions = PELIMORA_SOURCE_DIR "/tests/platform/sessions/";

// The program's last screen as the terminal keeps it, above the lines written after the run,
// without blanks at the ends of rows.
std::vector<std::string> console_rows(const std::string& screen) {
  std::vector<std::string> rows = rows_of(screen);
  // On a row of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // row is erased.
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  // A replay prints both lines, the closing one first, so the first cut removes both. A recorded
  // run has only "modes-restored" and is cut there, which leaves the two screens comparable.
  for (const char* after : {"Fin de la séance enregistrée", "modes-restored"}) {
    if (const int row = row_holding(rows, after); row >= 0)
      rows.resize(static_cast<std::size_t>(row));
  }
  return rows;
}

// Every entry of the menu with its waits, a pause, the word game, and a break at the end.
void learner_session(TmuxTerminal& terminal, const std::string& log) {
  ASSERT_TRUE(reach_menu(terminal));
  terminal.type("1");
  terminal.keys("Enter");
  // The menu's text may still be on the screen when 1 is typed, so the two log lines are awaited
  // first as proof that the entry ran.
  ASSERT_TRUE(wait_for_lines(log, 2));
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("2", "(300 pour finir) ?"));
  ASSERT_TRUE(terminal.enter("5", "une touche pour continuer ..."));
  // This key both ends the wait and stays as the first digit of the next input, so the "00" typed
  // below makes 300, the value that ends the entry.
  terminal.type("3");
  ASSERT_TRUE(terminal.wait_for_text("(300 pour finir) ? 3"));
  ASSERT_TRUE(terminal.enter("00", "une touche pour continuer ..."));
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("3", "N ="));
  terminal.type("2");
  terminal.keys("Enter");
  // Paused (Alt+P) after the first step; a key goes on.
  ASSERT_TRUE(wait_for_lines(log, 7));
  // Six log lines come before the count: two from entry 1 and four from entry 2 (5, 0, 44, 0, as
  // 300 keeps only its low byte, 300 - 256 = 44). The seventh is therefore the count's first step.
  terminal.keys("M-p");
  terminal.wait_for_text("Comptage");
  terminal.type("x");
  ASSERT_TRUE(terminal.wait_for_text("Une touche pour terminer"));
  terminal.keys("F1");
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("4", "temporisation"));
  ASSERT_TRUE(terminal.enter("100", "pour terminer"));
  // Ten lines are in the log before the chaser starts; the other 24 let it run for a while before
  // a key stops it. An entry added above changes the ten.
  ASSERT_TRUE(wait_for_lines(log, 10 + 24));
  terminal.type("q");
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("5", "sans valider"));
  terminal.type("a");
  ASSERT_TRUE(terminal.wait_for_text("son code ASCII est"));
  terminal.type("T");
  // Waiting for 84, the code of T, tells this answer from the one to "a", whose text is otherwise
  // the same and may still be shown.
  ASSERT_TRUE(terminal.wait_for_text("son code ASCII est  84"));
  terminal.keys("F1");
  ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
  ASSERT_TRUE(terminal.enter("6", "lancer le jeu"));
  // F1 ends each wait and gives the answer's line nothing.
  ASSERT_TRUE(terminal.press_until("F1", "Votre solution"));
  ASSERT_TRUE(terminal.enter("abcd", "trouv"));
  ASSERT_TRUE(terminal.press_until("F1", "- 7 - FIN"));
  // The digits are left without Enter, so the break arrives while an input is half typed.
  terminal.type("12");
  terminal.keys("C-c");
  ASSERT_TRUE(terminal.wait_for_text("retourner au système"));
  ASSERT_TRUE(terminal.press_until("Space", "[exit 0]"));
}

// The log's lines: seconds and byte.
std::vector<std::pair<double, int>> log_lines(const std::string& log) {
  // Reading stops at the first pair that does not parse, and an empty log gives an empty list.
  std::vector<std::pair<double, int>> lines;
  std::istringstream text(log);
  double seconds = 0;
  int byte = 0;
  while (text >> seconds >> byte) lines.emplace_back(seconds, byte);
  return lines;
}

// Drops the times, for comparing runs whose speeds differ.
std::vector<int> log_bytes(const std::string& log) {
  std::vector<int> bytes;
  for (const auto& [seconds, byte] : log_lines(log)) bytes.push_back(byte);
  return bytes;
}

// What a run leaves for comparison; a recorded run fills only the screen and the log.
struct Outcome {
  std::vector<std::string> screen;  // the last one
  std::string led_log;
  std::string after;  // the lines below it
};

Outcome replay(const std::string& arguments, const std::string& log) {
  TmuxTerminal terminal("--leds board --led-log " + shell_word(log) + " " + arguments, kColumns,
                        kRows);
  Outcome run;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns an Outcome.
  EXPECT_TRUE(terminal.wait_for_text("[exit 0]")) << terminal.text();
  const std::string text = terminal.text();
  run.screen = console_rows(text);
  run.led_log = file_text(log);
  // Starts at the same closing line where console_rows cuts, so the screen and this text do not
  // overlap.
  run.after = text.substr(text.find("Fin de la"));
  return run;
}

TEST(RecordReplay, ATerminalSessionReplaysAtFullSpeedToTheSameScreenAndLedLog) {
  const std::string recording = temporary_path("session.txt");
  const std::string log = temporary_path("session.leds");
  Outcome original;
  {
    // The inner scope destroys this terminal before the replay opens its own.
    TmuxTerminal terminal(
        "--leds board --record " + shell_word(recording) + " --led-log " + shell_word(log),
        kColumns, kRows);
    // The session ends by waiting for the exit status, so the screen and the log read next are
    // final.
    learner_session(terminal, log);
    original.screen = console_rows(terminal.text());
    original.led_log = file_text(log);
  }
  // Row 20 is where the menu asks for its choice; finding the break's mark there shows that the
  // session got to its end, not just that two screens agree.
  ASSERT_NE(original.screen[20].find("*Rupture*"), std::string::npos) << original.screen[20];
  const std::string text = file_text(recording);
  EXPECT_TRUE(text.starts_with("pelimora-record 2 version=")) << text;
  EXPECT_NE(text.find(" front-end=terminal size=100x30 leds=board time-of-day="),
            std::string::npos);
  EXPECT_NE(text.find(" down 0 0x003B 0 # F1\n"), std::string::npos);
  EXPECT_NE(text.find(" time-of-day "), std::string::npos) << "the word game's seed";
  EXPECT_TRUE(text.ends_with(" end program\n"));

  const std::string replay_log = temporary_path("replay.leds");
  const Outcome again =
      replay("--replay " + shell_word(recording) + " --replay-speed=max", replay_log);
  EXPECT_EQ(again.screen, original.screen);
  // Only the bytes can agree here: at full speed the replay does not keep to the recorded pace.
  EXPECT_EQ(log_bytes(again.led_log), log_bytes(original.led_log));
  // Keeps two empty or very short logs from passing as equal.
  EXPECT_GT(log_bytes(original.led_log).size(), 40u);
  EXPECT_TRUE(again.after.starts_with("Fin de la séance enregistrée\nmodes-restored\n"))
      << again.after;
  for (const auto& path : {recording, log, replay_log}) ::unlink(path.c_str());
}

TEST(RecordReplay, AtRealSpeedEachLedByteComesAtItsRecordedTime) {
  const std::string recording = temporary_path("timed.txt");
  const std::string log = temporary_path("timed.leds");
  std::string original;
  {
    TmuxTerminal terminal(
        "--leds board --record " + shell_word(recording) + " --led-log " + shell_word(log),
        kColumns, kRows);
    ASSERT_TRUE(reach_menu(terminal));
    // The LED test's timed wait, then the chaser at 10 ms a step, ended by a key.
    ASSERT_TRUE(terminal.enter("1", "- 7 - FIN"));
    ASSERT_TRUE(wait_for_lines(log, 2));
    ASSERT_TRUE(terminal.enter("4", "temporisation"));
    ASSERT_TRUE(terminal.enter("100", "pour terminer"));
    // At 10 ms a step, 40 chaser lines give about 0.4 s of closely spaced times to compare.
    ASSERT_TRUE(wait_for_lines(log, 2 + 40));
    terminal.type("q");
    ASSERT_TRUE(terminal.wait_for_text("- 7 - FIN"));
    ASSERT_TRUE(terminal.enter("7", "[exit 0]"));
    original = file_text(log);
  }
  const std::string replay_log = temporary_path("timed_replay.leds");
  const Outcome again = replay("--replay " + shell_word(recording), replay_log);
  const auto lines = log_lines(original);
  const auto replayed = log_lines(again.led_log);
  EXPECT_EQ(log_bytes(again.led_log), log_bytes(original));
  // ASSERT, since the loop below uses one index for both lists.
  ASSERT_EQ(replayed.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The tolerance is in seconds: 10 ms, as long as one step of the chaser.
    EXPECT_NEAR(replayed[i].first, lines[i].first, 0.010) << "line " << i + 1;
  }
  for (const auto& path : {recording, log, replay_log}) ::unlink(path.c_str());
}

TEST(RecordReplay, AFixtureReplaysInRealTimeWithTheViewersKeysKeptFromTheProgram) {
  // A count of 2, the chaser, and a break at the menu, recorded in the tick format of earlier
  // versions, which replays on its ticks.
  const std::string fixture = kSessions + "count-chaser-break";
  const std::string log = temporary_path("fixture.leds");
  TmuxTerminal terminal(
      "--leds board --led-log " + shell_word(log) + " --replay " + shell_word(fixture + ".txt"),
      kColumns, kRows);
  const auto start = std::chrono::steady_clock::now();
  // Text from the recording shows that the replay is under way, so the keys typed next arrive in
  // the middle of it.
  ASSERT_TRUE(terminal.wait_for_text("N = ? 2"));
  // A viewer's keys do not reach the program: these would end it.
  terminal.type("7");
  terminal.keys("Enter");
  ASSERT_TRUE(terminal.wait_for_text("[exit 0]"));
  // In real time, the replay lasts the recorded 8.2 s (less what the start took before the clock
  // here began).
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(7500));
  EXPECT_EQ(console_rows(terminal.text()), console_rows(file_text(fixture + ".screen")));
  // The whole text is compared, times included, so the replay must log the stored times to the
  // last decimal.
  EXPECT_EQ(file_text(log), file_text(fixture + ".leds"));
  ::unlink(log.c_str());
}

TEST(RecordReplay, EscapeEndsTheReplayLeavingItsScreen) {
  TmuxTerminal terminal("--leds board --replay " + shell_word(kSessions + "count-chaser-break.txt"),
                        kColumns, kRows);
  ASSERT_TRUE(terminal.wait_for_text("N = ? 2"));
  terminal.keys("Escape");
  ASSERT_TRUE(terminal.wait_for_text("[exit 0]"));
  const auto rows = rows_of(terminal.text());
  EXPECT_GE(row_holding(rows, "N = ? 2"), 0) << terminal.text();
  // row_holding gives -1 for a missing line, so this also fails when the closing line is absent.
  EXPECT_GT(row_holding(rows, "Fin de la séance enregistrée"), row_holding(rows, "N = ? 2"));
}

TEST(RecordReplay, AFileThatIsNoRecordingIsRefusedBeforeTheScreenIsTaken) {
  const std::string broken = temporary_path("broken.txt");
  const std::string cut = file_text(kSessions + "count-chaser-break.txt").substr(0, 200);
  // The cut must fall inside a line, or the file would not be truncated in the way the message
  // says.
  ASSERT_NE(cut.back(), '\n');
  // Complete lines plus one: with three line ends in the cut text, the broken line is the fourth.
  const auto line = std::count(cut.begin(), cut.end(), '\n') + 1;
  // The unnamed stream closes at the end of this statement, so the file is fully written before
  // the program opens it.
  std::ofstream(broken) << cut;
  TmuxTerminal terminal("--replay " + shell_word(broken), kColumns, kRows);
  ASSERT_TRUE(terminal.wait_for_text("[exit 2]"));
  const auto rows = rows_of(terminal.text());
  EXPECT_EQ(rows[0], "pelimora: " + broken + ":" + std::to_string(line) +
                         ": the file is truncated: its last line has no end");
  EXPECT_EQ(rows[1], "modes-restored");
  ::unlink(broken.c_str());
}

TEST(RecordReplay, ARecordingOrTraceThatCannotBeWrittenIsToldBesideTheBoardAndTheRunGoesOn) {
  // Writing to /dev/full fails with "No space left on device". As that path exists already,
  // --record needs --force to get past the refusal to overwrite.
  for (const auto& [arguments, notice] :
       {std::pair{"--record /dev/full --force", "recording: No space left on device"},
        std::pair{"--led-vcd /dev/full", "LED trace: No space left on device"}}) {
    TmuxTerminal terminal(std::string("--leds board ") + arguments, kColumns, kRows);
    ASSERT_TRUE(terminal.wait_for_text(notice));
    ASSERT_TRUE(reach_menu(terminal));
    ASSERT_TRUE(terminal.enter("7", "[exit 0]"));
  }
}

TEST(RecordReplay, AnEarlierRecordingIsNotOverwrittenWithoutForce) {
  const std::string recording = temporary_path("earlier.txt");
  std::ofstream(recording) << "a learner's session\n";
  TmuxTerminal terminal("--record " + shell_word(recording), kColumns, kRows);
  ASSERT_TRUE(terminal.wait_for_text("[exit 1]"));
  EXPECT_EQ(rows_of(terminal.text())[0],
            "pelimora: the recording " + recording + " exists already (--force overwrites it)");
  // The refusal must leave the earlier file as it was, byte for byte.
  EXPECT_EQ(file_text(recording), "a learner's session\n");
  ::unlink(recording.c_str());
}

// The transitions of the LED byte: the log's, and those that sigrok reads from the trace.
std::vector<std::pair<long, int>> log_transitions(const std::string& log) {
  std::vector<std::pair<long, int>> changes;
  std::istringstream lines(log);
  double seconds = 0;
  int byte = 0, last = 0;
  while (lines >> seconds >> byte) {
    // Only changes count, starting from 0: bytes 0, 5, 5, 0 give two transitions, the first 5 and
    // the last 0. Times become whole microseconds, so 0.25 s is 250000, rounded because the
    // product may fall just below the integer.
    if (byte != last) changes.emplace_back(std::lround(seconds * 1e6), byte);
    last = byte;
  }
  return changes;
}

std::vector<std::pair<long, int>> sigrok_transitions(const std::string& vcd) {
  // sigrok writes a VCD of its own: "#time" then value and identifier, one channel a char.
  const std::string out = output_of("sigrok-cli -I vcd -i " + shell_word(vcd) + " -O vcd 2>&1");
  std::vector<std::pair<long, int>> changes;
  std::map<char, int> bit_of;
  std::istringstream words(out);
  std::string word;
  int byte = 0;
  long time = -1;
  // Closes one timestamp. Several channels may change at the same time, so the byte is stored only
  // once all of them are applied. Time 0 holds the starting values and is no transition, nor is a
  // timestamp that leaves the byte as it was.
  const auto flush = [&] {
    if (time > 0 && (changes.empty() || changes.back().second != byte)) {
      changes.emplace_back(time, byte);
    }
  };
  while (words >> word) {
    if (word == "$var") {
      std::string type, width, id, name;
      words >> type >> width >> id >> name;
      // The bit number is what follows the first three characters of the channel's name, and the
      // identifier's single character is the key by which later value changes find it.
      bit_of[id[0]] = std::stoi(name.substr(3));
    } else if (word[0] == '#') {
      flush();
      time = std::stol(word.substr(1));
    } else if ((word[0] == '0' || word[0] == '1') && word.size() == 2 && bit_of.count(word[1])) {
      const int bit = 1 << bit_of[word[1]];
      // From byte 5, a 0 on bit 0 gives 4, and then a 1 on bit 3 gives 12.
      byte = word[0] == '1' ? (byte | bit) : (byte & ~bit);
    }
  }
  // No further "#time" follows the last timestamp, so it is closed here.
  flush();
  // Fails with the start of sigrok's output, error messages included, when the trace does not
  // declare eight channels.
  EXPECT_EQ(bit_of.size(), 8u) << out.substr(0, 600);
  return changes;
}

// The replay runs at full speed, yet the trace must carry the recorded times, as they are compared
// with those of the stored log.
TEST(RecordReplay, TheLedTraceOfAReplayHasTheLogsTransitionsInSigrok) {
  const std::string vcd = temporary_path("fixture.vcd");
  TmuxTerminal terminal("--leds board --replay-speed max --led-vcd " + shell_word(vcd) +
                            " --replay " + shell_word(kSessions + "count-chaser-break.txt"),
                        kColumns, kRows);
  ASSERT_TRUE(terminal.wait_for_text("[exit 0]"));
  const auto expected = log_transitions(file_text(kSessions + "count-chaser-break.leds"));
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(sigrok_transitions(vcd), expected);
  ::unlink(vcd.c_str());
}

}  // namespace
}  // namespace pelimora::e2e
