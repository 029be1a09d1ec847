// A live run and its replay from the recording: every screen the program shows and every LED
// byte it writes are the same, each key is taken at the same point of the program, and a replay
// at real speed keeps the recorded times.

#include "platform/sessions/session_replay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/run_program.hpp"
#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"
#include "platform/sessions/forwarding_platform.hpp"
#include "platform/sessions/led_log_line.hpp"
#include "platform/sessions/live_session.hpp"

namespace pelimora {
namespace {

using sessions::LiveSession;

constexpr std::int64_t kMs = 1'000'000;

// What the program showed, wrote and took, each LED byte and key at the time of a clock that a
// person sees (the learner's, the viewer's), each LED byte at the LED log's time as well.
struct Trace {
  std::vector<CellGrid> screens;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> leds;
  std::vector<std::int64_t> led_times;
  std::vector<std::int64_t> led_log_times;
  std::vector<std::int64_t> key_times;
  std::vector<std::uint8_t> printed;
};

class Tap final : public Platform {
 public:
  using Clock = std::function<std::int64_t()>;
  Tap(Platform& session, Trace& trace, Clock wall, Clock log)
      : session_(session), trace_(trace), wall_(std::move(wall)), log_(std::move(log)) {}
  std::int64_t elapsed_ns() override { return session_.elapsed_ns(); }
  TimeOfDay time_of_day() override { return session_.time_of_day(); }
  std::optional<KeyEvent> poll_event() override {
    const auto key = session_.poll_event();
    if (key) trace_.key_times.push_back(wall_());
    return key;
  }
  WaitOutcome wait_event(std::optional<std::int64_t> deadline) override {
    return session_.wait_event(deadline);
  }
  bool console_redirected() override { return session_.console_redirected(); }
  bool input_ended() override { return session_.input_ended(); }
  void show(const ScreenView& view) override {
    if (view.cells != nullptr) trace_.screens.push_back(*view.cells);
    session_.show(view);
  }
  void bell() override { session_.bell(); }
  void write_port(std::uint16_t port, std::uint8_t value) override {
    trace_.leds.emplace_back(port, value);
    trace_.led_times.push_back(wall_());
    trace_.led_log_times.push_back(log_());
    session_.write_port(port, value);
  }
  void printer_begin() override {}
  void printer_write(std::uint8_t byte) override { trace_.printed.push_back(byte); }
  void printer_end() override {}

 private:
  Platform& session_;
  Trace& trace_;
  Clock wall_;
  Clock log_;
};

void type_at(scripted::ScriptedPlatform& platform, std::int64_t time_ns, std::string_view text) {
  for (const char c : text)
    platform.at(time_ns, scripted::character_key(static_cast<std::uint8_t>(c)));
}

// Start-up, the LED test, numeration, a count with a pause in it, the chaser, the word game
// (its seed from the time of day), then a break at the menu.
void learner_session(scripted::ScriptedPlatform& learner) {
  learner.set_time_of_day(TimeOfDay{10, 41, 7, 31});
  type_at(learner, 500 * kMs, "888\r");
  type_at(learner, 1000 * kMs, "1\r");
  type_at(learner, 3000 * kMs, "2\r");
  type_at(learner, 3500 * kMs, "5\r");
  type_at(learner, 4000 * kMs, "300\r");
  type_at(learner, 5000 * kMs, "3\r");
  type_at(learner, 5500 * kMs, "3\r");
  learner.at(6200 * kMs, scripted::plain_key(scan::kNumLock, kCtrl));
  type_at(learner, 8000 * kMs, "x");
  learner.at(12000 * kMs, scripted::plain_key(scan::kLeftShift));
  type_at(learner, 13000 * kMs, "4\r");
  type_at(learner, 13500 * kMs, "1000\r");
  type_at(learner, 15030 * kMs, "q");
  type_at(learner, 17000 * kMs, "6\r");
  for (std::int64_t second = 18; second <= 38; second += 4) {
    learner.at(second * 1000 * kMs, scripted::plain_key(scan::kLeftShift));
  }
  type_at(learner, 40000 * kMs, "abcd\r");
  for (std::int64_t second = 42; second <= 44; second += 2) {
    learner.at(second * 1000 * kMs, scripted::plain_key(scan::kLeftShift));
  }
  learner.at(46000 * kMs, scripted::plain_key(scan::kBreak, kCtrl));
  type_at(learner, 48000 * kMs, "x");
}

struct LiveRun {
  Trace trace;
  std::string recording;
  std::int64_t length_ns = 0;
};

LiveRun record(Platform& learner, const std::function<std::int64_t()>& learner_clock) {
  LiveRun run;
  LiveSession live(learner, [&](const std::string& line) { run.recording += line; });
  live.record_header({"test", "2026-12-31T10:41:07", "scripted", "80x25", "board", {}});
  Tap tap(live, run.trace, learner_clock, learner_clock);
  run_program(tap);
  live.record_end(sessions::SessionEnd::Program);
  run.length_ns = learner_clock();
  return run;
}

LiveRun record(scripted::ScriptedPlatform& learner) {
  return record(learner, [&] { return learner.now_ns(); });
}

// The replay on the viewer's platform, whose clock is the scripted one under it.
Trace replay(const std::string& recording, std::optional<double> speed, Platform& viewer,
             const scripted::ScriptedPlatform& clock) {
  Trace trace;
  const auto session = sessions::make_replay(viewer, sessions::parse_recording(recording), speed);
  Tap tap(
      *session, trace, [&] { return clock.now_ns(); }, [&] { return session->log_time_ns(); });
  try {
    run_program(tap);
  } catch (const sessions::ReplayFinished&) {
  }
  return trace;
}

Trace replay(const std::string& recording, std::optional<double> speed,
             scripted::ScriptedPlatform& viewer) {
  return replay(recording, speed, viewer, viewer);
}

std::string screen_text(const CellGrid& cells) {
  std::string text;
  for (const auto& row : cells) {
    for (const Cell& cell : row) text += static_cast<char>(cell.character);
    text += '\n';
  }
  return text;
}

bool ever_shown(const Trace& trace, std::string_view text) {
  return std::any_of(trace.screens.begin(), trace.screens.end(), [&](const CellGrid& cells) {
    return screen_text(cells).find(text) != std::string::npos;
  });
}

void expect_same_run(const Trace& again, const Trace& live) {
  EXPECT_EQ(again.leds, live.leds);
  EXPECT_EQ(again.printed, live.printed);
  EXPECT_EQ(again.key_times.size(), live.key_times.size());
  ASSERT_EQ(again.screens.size(), live.screens.size());
  for (std::size_t i = 0; i < again.screens.size(); ++i) {
    ASSERT_EQ(screen_text(again.screens[i]), screen_text(live.screens[i])) << i;
    ASSERT_TRUE(again.screens[i] == live.screens[i]) << i;
  }
}

// The largest difference between two series of times.
std::int64_t worst_gap(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  std::int64_t worst = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    worst = std::max(worst, a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  }
  return worst;
}

TEST(SessionReplay, ShowsEveryScreenAndLedByteAndAtRealSpeedKeepsTheRecordedTimes) {
  scripted::ScriptedPlatform learner;
  learner_session(learner);
  const LiveRun live = record(learner);
  // The session went where it was meant to.
  for (const char* seen : {"Comptage en binaire", "Entrez une valeur de temporisation",
                           "Votre solution", "*Rupture*"}) {
    EXPECT_TRUE(ever_shown(live.trace, seen)) << seen;
  }
  EXPECT_GT(live.trace.leds.size(), 24u);
  // The word game's seed, which the viewer's platform (at midnight) would not give; the first
  // key at the learner's time.
  EXPECT_NE(live.recording.find(" time-of-day 10:41:07.31\n"), std::string::npos);
  EXPECT_NE(live.recording.find("\n0.500"), std::string::npos) << live.recording.substr(0, 300);
  EXPECT_NE(live.recording.find(" timeout\n"), std::string::npos);

  for (const std::optional<double> speed : {std::optional<double>{}, std::optional<double>{1.0}}) {
    scripted::ScriptedPlatform viewer;
    const Trace again = replay(live.recording, speed, viewer);
    expect_same_run(again, live.trace);
    // The LED log's times are the recorded ones where the recording has them, and the replay's
    // own in between.
    EXPECT_LE(worst_gap(again.led_log_times, live.trace.led_times), 10 * kMs);
    if (speed) {
      EXPECT_LE(worst_gap(again.key_times, live.trace.key_times), 10 * kMs);
      EXPECT_LE(worst_gap(again.led_times, live.trace.led_times), 10 * kMs);
    }
  }
}

// A platform whose looks at the keyboard take longer than a step of the chaser at delay 1.
class SlowLooks final : public sessions::ForwardingPlatform {
 public:
  explicit SlowLooks(scripted::ScriptedPlatform& inner)
      : ForwardingPlatform(inner), scripted_(inner) {}
  std::int64_t elapsed_ns() override { return scripted_.elapsed_ns(); }
  TimeOfDay time_of_day() override { return scripted_.time_of_day(); }
  std::optional<KeyEvent> poll_event() override {
    scripted_.pass_time(300'000);
    return scripted_.poll_event();
  }
  WaitOutcome wait_event(std::optional<std::int64_t> deadline) override {
    return scripted_.wait_event(deadline);
  }
  bool input_ended() override { return scripted_.input_ended(); }

 private:
  scripted::ScriptedPlatform& scripted_;
};

TEST(SessionReplay, TakesEachKeyWhereTheLiveRunTookItHoweverLongItsLooksTook) {
  scripted::ScriptedPlatform learner;
  learner.at(100 * kMs, scripted::character_key('8'));
  type_at(learner, 100 * kMs, "88\r");
  type_at(learner, 300 * kMs, "4\r1\r");
  // Keys while the chaser runs go to the buffer, the last one ends it.
  for (std::int64_t ms = 400; ms <= 900; ms += 50) type_at(learner, ms * kMs, "x");
  type_at(learner, 1000 * kMs, "7");
  SlowLooks slow(learner);
  const LiveRun live = record(slow, [&] { return learner.now_ns(); });
  ASSERT_TRUE(ever_shown(live.trace, "Appuyez sur une touche pour terminer")) << live.recording;
  EXPECT_GT(live.trace.leds.size(), 40u);
  for (const std::optional<double> speed : {std::optional<double>{}, std::optional<double>{1.0}}) {
    scripted::ScriptedPlatform viewer;
    expect_same_run(replay(live.recording, speed, viewer), live.trace);
  }
}

TEST(SessionReplay, ALoopThatNeverWaitsKeepsTheRecordedPace) {
  scripted::ScriptedPlatform learner;
  type_at(learner, 100 * kMs, "888\r4\r0\r");
  // The chaser at delay 0 for 100 ms.
  type_at(learner, 200 * kMs, "x7\r");
  const LiveRun live = record(learner);
  ASSERT_GT(live.trace.leds.size(), 5'000u);
  scripted::ScriptedPlatform viewer;
  const Trace again = replay(live.recording, 1.0, viewer);
  expect_same_run(again, live.trace);
  EXPECT_LE(worst_gap(again.led_times, live.trace.led_times), 10 * kMs);
  EXPECT_LE(worst_gap(again.led_log_times, live.trace.led_times), 10 * kMs);
}

TEST(SessionReplay, RunsAtItsSpeedAndTheViewersKeysSteerItWithoutReachingTheProgram) {
  scripted::ScriptedPlatform learner;
  learner_session(learner);
  const LiveRun live = record(learner);
  const std::int64_t length_ns = live.length_ns;

  struct Case {
    std::optional<double> speed;
    std::vector<std::pair<std::int64_t, std::vector<KeyEvent>>> viewer_keys;
    std::int64_t viewer_ns;  // the viewer's time the replay takes, 0: not timed
  };
  const Case cases[] = {
      {1.0, {}, length_ns},
      {4.0, {}, length_ns / 4},
      // + twice at the start: four times as fast.
      {1.0, {{1, scripted::character_key('+')}, {2, scripted::character_key('+')}}, length_ns / 4},
      // A pause of ten seconds of the viewer's.
      {1.0,
       {{2000 * kMs, scripted::character_key(' ')}, {12000 * kMs, scripted::character_key(' ')}},
       length_ns + 10000 * kMs},
      // Paused, then Right arrow runs to each next key until the end.
      {1.0, {{1, scripted::character_key(' ')}}, 0},
  };
  for (const Case& test : cases) {
    scripted::ScriptedPlatform viewer;
    for (const auto& [time, events] : test.viewer_keys) viewer.at(time, events);
    if (test.viewer_ns == 0) {
      for (std::size_t i = 0; i < 200; ++i) {
        viewer.when_waiting(scripted::plain_key(scan::kRight));
      }
    }
    const Trace again = replay(live.recording, test.speed, viewer);
    expect_same_run(again, live.trace);
    if (test.viewer_ns != 0) {
      EXPECT_LE(std::llabs(viewer.now_ns() - test.viewer_ns), 10 * kMs) << viewer.now_ns();
    }
  }
}

TEST(SessionReplay, EscapeEndsItWhereTheViewerIs) {
  scripted::ScriptedPlatform learner;
  learner_session(learner);
  const LiveRun live = record(learner);
  scripted::ScriptedPlatform viewer;
  viewer.at(14000 * kMs, scripted::plain_key(scan::kEscape));
  const Trace cut = replay(live.recording, 1.0, viewer);
  ASSERT_FALSE(cut.leds.empty());
  EXPECT_LT(cut.leds.size(), live.trace.leds.size());
  EXPECT_LE(std::llabs(cut.led_times.back() - 14000 * kMs), 150 * kMs);
  EXPECT_TRUE(std::equal(cut.leds.begin(), cut.leds.end(), live.trace.leds.begin()));
}

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string kTickFixture = PELIMORA_SOURCE_DIR "/tests/platform/sessions/count-chaser-break";

// The viewer's window, closed at closed_ns: from then on each wait ends with the input, a timed
// one too, as a closed window's does.
class ClosingWindow final : public sessions::ForwardingPlatform {
 public:
  struct WaitsOnForNobody {};

  ClosingWindow(scripted::ScriptedPlatform& viewer, std::int64_t closed_ns)
      : ForwardingPlatform(viewer), viewer_(viewer), closed_ns_(closed_ns) {}
  std::int64_t elapsed_ns() override { return viewer_.elapsed_ns(); }
  TimeOfDay time_of_day() override { return viewer_.time_of_day(); }
  std::optional<KeyEvent> poll_event() override { return viewer_.poll_event(); }
  bool input_ended() override { return closed() || viewer_.input_ended(); }
  WaitOutcome wait_event(std::optional<std::int64_t> deadline_ns) override {
    if (!closed())
      return viewer_.wait_event(std::min(deadline_ns.value_or(closed_ns_), closed_ns_));
    // A replay that went on waiting would never end: it is stopped here, and fails.
    if (++waits_after_closing > 100) throw WaitsOnForNobody{};
    return WaitOutcome::InputEnded;
  }

  int waits_after_closing = 0;

 private:
  bool closed() const { return viewer_.now_ns() >= closed_ns_; }

  scripted::ScriptedPlatform& viewer_;
  std::int64_t closed_ns_;
};

// Closing the window mid-replay (or losing the terminal) ends the replay there, in either
// format, instead of running the rest of the recording for nobody.
TEST(SessionReplay, AViewerWhoLeavesEndsItThere) {
  scripted::ScriptedPlatform learner;
  learner_session(learner);
  const struct {
    const char* format;
    std::string recording;
  } cases[] = {{"events", record(learner).recording}, {"ticks", file_text(kTickFixture + ".txt")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    scripted::ScriptedPlatform viewer;
    ClosingWindow window(viewer, 2000 * kMs);
    try {
      const Trace cut = replay(c.recording, 1.0, window, viewer);
      EXPECT_FALSE(cut.leds.empty());
    } catch (const ClosingWindow::WaitsOnForNobody&) {
      ADD_FAILURE() << "the replay waited on after the window closed";
    }
    EXPECT_LE(window.waits_after_closing, 1);
    EXPECT_LT(viewer.now_ns(), 2001 * kMs) << "ended where the window closed";
  }
}

TEST(SessionReplay, ARecordingOfTheTickFormatReplaysWithItsLedLog) {
  scripted::ScriptedPlatform viewer;
  const Trace again = replay(file_text(kTickFixture + ".txt"), std::nullopt, viewer);
  std::string log;
  for (std::size_t i = 0; i < again.leds.size(); ++i) {
    LedLogLineBuffer buffer;
    log += format_led_log_line(again.led_log_times[i], again.leds[i].second, buffer);
  }
  EXPECT_EQ(log, file_text(kTickFixture + ".leds"));
}

}  // namespace
}  // namespace pelimora
