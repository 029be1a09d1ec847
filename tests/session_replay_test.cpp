// A run on the virtual clock and its replay from the recording: every screen the program shows
// and every LED byte it writes, each at its tick, are the same.

#include "platform/sessions/session_replay.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "app/run_program.hpp"
#include "console/key_codes.hpp"
#include "platform/scripted/scripted_platform.hpp"
#include "platform/sessions/live_session.hpp"

namespace pelimora {
namespace {

using sessions::LiveSession;
using sessions::SessionReplay;

constexpr std::int64_t kMs = 1'000'000;

// What the program showed and wrote, each at the time of the clock it runs on.
struct Trace {
  std::vector<std::pair<std::int64_t, CellGrid>> screens;
  std::vector<std::tuple<std::int64_t, std::uint16_t, std::uint8_t>> leds;
  std::vector<std::uint8_t> printed;
};

class Tap final : public Platform {
 public:
  Tap(Platform& session, Trace& trace) : session_(session), trace_(trace) {}
  std::int64_t elapsed_ns() override { return session_.elapsed_ns(); }
  TimeOfDay time_of_day() override { return session_.time_of_day(); }
  std::optional<KeyEvent> poll_event() override { return session_.poll_event(); }
  WaitOutcome wait_event(std::optional<std::int64_t> deadline) override {
    return session_.wait_event(deadline);
  }
  bool console_redirected() override { return session_.console_redirected(); }
  bool input_ended() override { return session_.input_ended(); }
  void show(const ScreenView& view) override {
    if (view.cells != nullptr) trace_.screens.emplace_back(session_.elapsed_ns(), *view.cells);
    session_.show(view);
  }
  void bell() override { session_.bell(); }
  void write_port(std::uint16_t port, std::uint8_t value) override {
    trace_.leds.emplace_back(session_.elapsed_ns(), port, value);
    session_.write_port(port, value);
  }
  void printer_begin() override {}
  void printer_write(std::uint8_t byte) override { trace_.printed.push_back(byte); }
  void printer_end() override {}

 private:
  Platform& session_;
  Trace& trace_;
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
};

LiveRun record(scripted::ScriptedPlatform& learner) {
  LiveRun run;
  LiveSession live(learner, [&](const std::string& line) { run.recording += line; });
  live.record_header({"test", "2026-12-31T10:41:07", "scripted", "80x25", "board", {}});
  Tap tap(live, run.trace);
  run_program(tap);
  live.record_end(sessions::SessionEnd::Program);
  return run;
}

Trace replay(const std::string& recording, std::optional<double> speed,
             scripted::ScriptedPlatform& viewer) {
  Trace trace;
  SessionReplay session(viewer, sessions::parse_recording(recording), speed);
  Tap tap(session, trace);
  try {
    run_program(tap);
  } catch (const sessions::ReplayFinished&) {
  }
  return trace;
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
  for (const auto& [time, cells] : trace.screens) {
    if (screen_text(cells).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SessionReplay, ShowsEveryScreenAndLedByteAtTheTickOfTheRecordedRun) {
  scripted::ScriptedPlatform learner;
  learner_session(learner);
  const LiveRun live = record(learner);
  // The session went where it was meant to.
  for (const char* seen : {"Comptage en binaire", "Entrez une valeur de temporisation",
                           "Votre solution", "*Rupture*"}) {
    EXPECT_TRUE(ever_shown(live.trace, seen)) << seen;
  }
  EXPECT_GT(live.trace.leds.size(), 24u);
  // The word game's seed, which the viewer's platform (at midnight) would not give.
  EXPECT_NE(live.recording.find(" time-of-day 10:41:07.31\n"), std::string::npos);

  for (const std::optional<double> speed : {std::optional<double>{}, std::optional<double>{1.0}}) {
    scripted::ScriptedPlatform viewer;
    const Trace again = replay(live.recording, speed, viewer);
    EXPECT_EQ(again.leds, live.trace.leds);
    ASSERT_EQ(again.screens.size(), live.trace.screens.size());
    for (std::size_t i = 0; i < again.screens.size(); ++i) {
      ASSERT_EQ(again.screens[i].first, live.trace.screens[i].first) << i;
      ASSERT_EQ(screen_text(again.screens[i].second), screen_text(live.trace.screens[i].second))
          << i;
      ASSERT_TRUE(again.screens[i].second == live.trace.screens[i].second) << i;
    }
  }
}

TEST(SessionReplay, RunsAtItsSpeedAndTheViewersKeysSteerItWithoutReachingTheProgram) {
  scripted::ScriptedPlatform learner;
  learner_session(learner);
  const LiveRun live = record(learner);
  const std::int64_t length_ns = live.trace.screens.back().first;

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
    EXPECT_EQ(again.leds, live.trace.leds);
    EXPECT_EQ(again.screens.size(), live.trace.screens.size());
    // Polls take ticks of the program's clock and none of the viewer's.
    if (test.viewer_ns != 0) {
      EXPECT_LE(std::llabs(viewer.now_ns() - test.viewer_ns), 5 * kMs) << viewer.now_ns();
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
  EXPECT_LE(std::llabs(std::get<0>(cut.leds.back()) - 14000 * kMs), 150 * kMs);
  EXPECT_TRUE(std::equal(cut.leds.begin(), cut.leds.end(), live.trace.leds.begin()));
}

}  // namespace
}  // namespace pelimora
