// Sessions across front ends: one recorded in the window replays in the terminal's program with
// the same LED bytes in its log, and one recorded in a terminal (in the tick format of earlier
// versions) replays in the window with the same LED log, and its last screen stays until a key.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "x_window.hpp"

namespace pelimora::e2e {
namespace {

const std::string kTerminalSession =
    PELIMORA_SOURCE_DIR "/tests/platform/sessions/count-chaser-break";

// The bytes of the log's lines, without their times.
std::string log_bytes(const std::string& log) {
  std::string bytes;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t space = log.find(' ', at);
    const std::size_t end = log.find('\n', at);
    if (space == std::string::npos || end == std::string::npos) break;
    bytes += log.substr(space + 1, end - space);
    at = end + 1;
  }
  return bytes;
}

bool log_ends_with(const std::string& path, const std::string& end) {
  return eventually([&] { return file_text(path).ends_with(end); });
}

TEST(WindowRecordReplay, AWindowSessionReplaysInTheTerminalProgramWithTheSameLedLog) {
  const std::string recording = temporary_path("window_session.txt");
  const std::string log = temporary_path("window_session.leds");
  // The recording is never overwritten: one may be left by a failed run of the same process id.
  std::remove(recording.c_str());
  {
    WindowRun run({"--leds=board", "--record=" + recording, "--led-log=" + log});
    ASSERT_TRUE(reach_menu(run));
    run.enter("3");
    ASSERT_TRUE(run.wait_for_text("N ="));
    run.enter("2");
    ASSERT_TRUE(run.wait_for_text("Une touche pour terminer"));
    // Shift alone, which only the window gives, ends the wait.
    run.key("Shift_L");
    ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
    run.enter("7");
    ASSERT_EQ(run.wait_exit(), 0) << run.output();
  }
  const std::string text = file_text(recording);
  EXPECT_TRUE(text.starts_with("pelimora-record 2 ")) << text;
  EXPECT_NE(text.find(" front-end=window "), std::string::npos) << text;
  EXPECT_NE(text.find(" down 0 0x002A 1 # Shift\n"), std::string::npos) << text;

  const std::string replay_log = temporary_path("window_replay.leds");
  const std::string status =
      output_of(std::string(PELIMORA_BINARY) + " --leds board --replay-speed max --replay " +
                shell_word(recording) + " --led-log " + shell_word(replay_log) +
                " </dev/null >/dev/null 2>&1; echo $?");
  EXPECT_EQ(status, "0\n");
  EXPECT_EQ(log_bytes(file_text(replay_log)), log_bytes(file_text(log)));
  EXPECT_FALSE(log_bytes(file_text(log)).empty());
  for (const auto& path : {recording, log, replay_log}) std::remove(path.c_str());
}

TEST(WindowRecordReplay, ATerminalSessionReplaysInTheWindowAndItsEndWaitsForAKey) {
  const std::string log = temporary_path("window_fixture.leds");
  WindowRun run({"--leds=board", "--replay-speed=max", "--led-log=" + log,
                 "--replay=" + kTerminalSession + ".txt"});
  const std::string expected = file_text(kTerminalSession + ".leds");
  ASSERT_TRUE(log_ends_with(log, expected.substr(expected.size() - 20)));
  EXPECT_EQ(file_text(log), expected);
  // Held until the viewer presses a key.
  int status = 0;
  EXPECT_EQ(::waitpid(run.pid(), &status, WNOHANG), 0) << "the window went at the end";
  run.key("space");
  ASSERT_EQ(run.wait_exit(), 0);
  EXPECT_NE(run.output().find("Fin de la séance enregistrée"), std::string::npos) << run.output();
  std::remove(log.c_str());
}

}  // namespace
}  // namespace pelimora::e2e
