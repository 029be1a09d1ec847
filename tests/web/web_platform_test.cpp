/*
 * Drives the web platform against a page played by the test, with no browser. The program side
 * writes bytes, shows screens, prints and waits for keys; the page side asks for frames or the log
 * through its flags and queues keys. Whatever the page does during a wait happens in on_wait,
 * which the platform reaches through the page's wait. Frames, texts, logs and deadlines are
 * recorded and compared afterwards. A test that waits without a deadline has to queue a key in
 * on_wait for the wait to end.
 */
#include "platform/web/web_platform.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "console/key_codes.hpp"

namespace pelimora::web {
namespace {

// The page as the tests play it: a clock moved by hand, keys queued, and a page that asks for a
// frame when the test says so or, by default, whenever the program waits.
struct FakePage final : PageLink {
  std::int64_t now = 5'000'000'000;
  TimeOfDay time{12, 34, 56, 78};
  std::deque<PageKey> keys;
  bool wants_frame = true;
  bool wants_log = false;
  pixels::View shown_view = pixels::View::Console;
  bool board_value_shown = false;
  std::vector<Frame> frames;
  std::vector<std::string> screens;  // screen_text of the frames that had one
  std::vector<std::string> logs;
  std::vector<std::string> jobs;
  // The lambda captures this page, so a copy of a FakePage would raise the flag of the original.
  std::function<void()> on_wait = [this] { wants_frame = true; };
  std::vector<std::optional<std::int64_t>> waits;  // the deadlines of the waits

  std::int64_t now_ns() override { return now; }
  TimeOfDay time_of_day() override { return time; }
  std::optional<PageKey> next_key() override {
    if (keys.empty()) return std::nullopt;
    PageKey key = keys.front();
    keys.pop_front();
    return key;
  }
  pixels::View view() override { return shown_view; }
  bool board_value() override { return board_value_shown; }
  bool frame_wanted() override { return wants_frame; }
  void post_frame(const Frame& frame) override {
    ASSERT_TRUE(wants_frame) << "a frame the page did not ask for";
    // One request is good for one frame; the flag has to be raised again for the next.
    wants_frame = false;
    frames.push_back(frame);
    if (frame.screen_text != nullptr) screens.push_back(*frame.screen_text);
  }
  // Reading the request clears it, so a single request gets a single answer.
  bool led_log_wanted() override { return std::exchange(wants_log, false); }
  void post_led_log(std::string_view text, std::uint64_t, std::size_t) override {
    logs.emplace_back(text);
  }
  void post_print_job(std::string_view text) override { jobs.emplace_back(text); }
  void wait(std::optional<std::int64_t> deadline_ns) override {
    waits.push_back(deadline_ns);
    on_wait();
    // The clock jumps to the deadline but not backwards; with no deadline it stands still.
    if (deadline_ns) now = std::max(now, *deadline_ns);
  }
};

#ifndef PELIMORA_TEST_FONT
#define PELIMORA_TEST_FONT pixels::kDefaultFontPath
#endif

struct WebPlatformTest : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the page and font exist before
  // the platform made from them and outlast it.
  FakePage page;
  pixels::ConsoleFont font = pixels::ConsoleFont::from_file(PELIMORA_TEST_FONT);
  WebPlatform platform{page, font};
};

TEST_F(WebPlatformTest, WritesFlatOutSendAFrameOnlyWhenThePageAsksAndTheLastByteAlwaysGoes) {
  page.wants_frame = false;
  for (int i = 0; i < 100'000; ++i) {
    page.now += 1'000;
    // Requests come at writes 0, 20000, 40000, 60000 and 80000, hence the five frames. The last
    // write has i = 99999, and 99999 % 8 = 7, so its byte is 128, which no request has fetched
    // yet.
    if (i % 20'000 == 0) page.wants_frame = true;
    platform.write_port(888, static_cast<std::uint8_t>(1u << (i % 8)));
  }
  EXPECT_EQ(page.frames.size(), 5u);
  EXPECT_NE(page.frames.back().leds, 128);
  // While the program waits, the page shows the last frame and asks for the next.
  platform.wait_event(page.now + 1'000'000);
  platform.poll_event();
  EXPECT_EQ(page.frames.back().leds, 128);
}

TEST_F(WebPlatformTest, TheScreenReachesThePageBeforeTheWaitThatFollowsItBlocks) {
  page.wants_frame = false;
  CellGrid cells{};
  cells[0][0].character = 'H';
  cells[0][1].character = 130;
  platform.show({&cells, 1, 3, CursorShape::Overwrite});
  EXPECT_TRUE(page.screens.empty());
  // The first wait asks for a frame; once the screen has arrived, a later wait queues the key that
  // ends it.
  page.on_wait = [this] {
    if (!page.wants_frame && page.screens.empty()) {
      page.wants_frame = true;
    } else {
      page.keys.push_back({true, "Enter", 0, 0});
    }
  };
  EXPECT_EQ(platform.wait_event(std::nullopt), WaitOutcome::Ready);
  ASSERT_EQ(page.screens.size(), 1u);
  // The 25 rows are joined by 24 line ends, blank rows being empty, and code 130 becomes é in
  // UTF-8.
  EXPECT_EQ(page.screens[0], "Hé" + std::string(24, '\n'));
  EXPECT_EQ(page.frames.back().area.width, page.frames.back().picture->width())
      << "the first frame draws the whole picture";
}

TEST_F(WebPlatformTest, AViewAskedForWhileTheProgramWaitsComesAsAWholePictureOfItsSize) {
  platform.write_port(888, 5);
  page.shown_view = pixels::View::Board;
  page.on_wait = [this] {
    page.wants_frame = true;
    // Holds the key back until a second frame is out, so the wait does not end before the new view
    // has been drawn.
    if (page.frames.size() > 1) page.keys.push_back({true, "Space", U' ', 0});
  };
  platform.wait_event(std::nullopt);
  ASSERT_GE(page.frames.size(), 2u);
  const Frame& frame = page.frames[1];  // the first after the page asked
  ASSERT_EQ(frame.picture->view(), pixels::View::Board);
  EXPECT_EQ(frame.area, (pixels::PixelRect{0, 0, 960, 540}));
  // The byte 5 has bits 0 and 2 set, so LED 1 is dark and LED 2 lit, counting from 0.
  const pixels::PixelPoint centre = pixels::led_centre(*frame.picture, 1);
  EXPECT_EQ(frame.picture->pixel(centre.x, centre.y), pixels::led_colour(0));
  const pixels::PixelPoint lit = pixels::led_centre(*frame.picture, 2);
  EXPECT_EQ(frame.picture->pixel(lit.x, lit.y), pixels::led_colour(pixels::kGlowSteps));
}

// The page blinks the cursor: the canvas never has it, and a program waiting at a prompt sleeps
// until something changes, unless a cell blinks.
TEST_F(WebPlatformTest, TheCursorGoesToThePageAndOnlyBlinkingCellsWakeTheWait) {
  CellGrid cells{};
  for (auto& row : cells) row.fill({' ', 0x07});
  cells[1][2] = {'A', 0x0E};
  page.on_wait = [this] {
    page.wants_frame = true;
    // The key comes at the third wait, so three waits without a deadline show that the cursor
    // alone does not wake the program.
    if (page.waits.size() == 3) page.keys.push_back({true, "Space", U' ', 0});
  };
  // Shows the screen and waits for the key that comes at the third look.
  const auto show_and_wait = [&](CursorShape shape) {
    page.waits.clear();
    platform.show({&cells, 2, 3, shape});
    platform.wait_event(std::nullopt);
    // Takes the key out, so that the next round's wait does not end on it.
    platform.poll_event();
  };
  for (const CursorShape shape : {CursorShape::Overwrite, CursorShape::Insert}) {
    SCOPED_TRACE(static_cast<int>(shape));
    show_and_wait(shape);
    EXPECT_EQ(page.waits, (std::vector<std::optional<std::int64_t>>(3, std::nullopt)));
    const Frame& frame = page.frames.back();
    // Cells are 9 by 16 pixels: row 2, column 3 starts at x = 2 * 9 = 18 and y = 1 * 16 = 16. The
    // insert bar fills the lower half from 24, the overwrite bar the two lines from 29.
    EXPECT_EQ(frame.cursor.cell, (pixels::PixelRect{18, 16, 9, 16}));
    EXPECT_EQ(frame.cursor.bar, shape == CursorShape::Insert ? (pixels::PixelRect{18, 24, 9, 8})
                                                             : (pixels::PixelRect{18, 29, 9, 2}));
    EXPECT_EQ(frame.cursor.colour, pixels::kVgaPalette[0x0E]);
    // The point (20, 30) lies inside both bars, so a drawn cursor would colour it.
    EXPECT_EQ(frame.picture->pixel(20, 30), pixels::kVgaPalette[0]) << "no cursor on the canvas";
  }
  show_and_wait(CursorShape::Hidden);
  EXPECT_TRUE(page.frames.back().cursor.bar.empty());

  // Bit 7 of the attribute 0x87 makes the cell blink.
  cells[5][5] = {'B', 0x87};
  show_and_wait(CursorShape::Hidden);
  ASSERT_FALSE(page.waits.empty());
  EXPECT_TRUE(page.waits.front().has_value()) << "a blinking cell's turn ends the wait";
}

TEST_F(WebPlatformTest, AltPGoesDownAndUpAsThePauseKey) {
  // Alt comes up before P, yet the release of P must still match the pause key its press became,
  // although Alt is no longer held.
  page.keys = {{true, "AltLeft", 0, kAlt},
               {true, "KeyP", U'p', kAlt},
               {false, "AltLeft", 0, 0},
               {false, "KeyP", U'p', 0}};
  EXPECT_EQ(platform.poll_event(), (KeyEvent{true, scan::kLeftAlt, 0, kAlt}));
  EXPECT_EQ(platform.poll_event(), (KeyEvent{true, scan::kNumLock, 0, kCtrl}));
  EXPECT_EQ(platform.poll_event(), (KeyEvent{false, scan::kLeftAlt, 0, 0}));
  EXPECT_EQ(platform.poll_event(), (KeyEvent{false, scan::kNumLock, 0, kCtrl}));
  EXPECT_EQ(platform.poll_event(), std::nullopt);
}

TEST_F(WebPlatformTest, AKeyTypingACharacterBeyondTheCodePageRingsTheBellInstead) {
  page.keys = {{true, "KeyE", U'€', 0}, {false, "KeyE", U'€', 0}};
  // The press is swallowed, so the first event is the release, with no character.
  EXPECT_EQ(platform.poll_event(), (KeyEvent{false, 0x12, 0, 0}));
  ASSERT_FALSE(page.frames.empty());
  EXPECT_EQ(page.frames.back().bells, 1);
}

TEST_F(WebPlatformTest, TheLedLogIsAnsweredWhileTheProgramWaitsAndAfterTheRun) {
  // The page's clock starts at 5 s, but the log counts from the platform's start, so this write is
  // logged at 1.5 s.
  page.now += 1'500'000'000;
  platform.write_port(888, 255);
  page.on_wait = [this] {
    if (page.logs.empty()) {
      page.wants_log = true;
    } else {
      page.keys.push_back({true, "Space", U' ', 0});
    }
  };
  platform.wait_event(std::nullopt);
  ASSERT_EQ(page.logs.size(), 1u);
  EXPECT_EQ(page.logs[0], "1.500000 255\n");
  page.wants_log = true;
  platform.serve_requests();
  EXPECT_EQ(page.logs.size(), 2u);
}

TEST_F(WebPlatformTest, ThePrintJobIsUtf8TextAndTheTimeOfDayIsThePages) {
  platform.printer_begin();
  // The codes reach the page as one job: 130 becomes é, and the CR and LF are kept.
  for (const int code : {65, 130, 13, 10}) platform.printer_write(static_cast<std::uint8_t>(code));
  platform.printer_end();
  EXPECT_EQ(page.jobs, std::vector<std::string>{"Aé\r\n"});
  const TimeOfDay time = platform.time_of_day();
  EXPECT_EQ((std::array{time.hours, time.minutes, time.seconds, time.hundredths}),
            (std::array{12, 34, 56, 78}));
}

}  // namespace
}  // namespace pelimora::web
