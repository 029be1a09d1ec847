// The window's views in a real window (Xvfb): the LEDs found in screenshots by their colours,
// the views changed with F12 while the program runs.

#include <gtest/gtest.h>

#include <algorithm>

#include "../pixels/luminance.hpp"
#include "../platform/e2e_screen.hpp"
#include "x_window.hpp"

namespace pelimora::e2e {
namespace {

// The LEDs of a screenshot, left to right: runs of columns holding a lit or an unlit LED's
// colour (its glow, inside the rim), with their widths, and the least light at a lit one's middle
// and the most at an unlit one's.
struct ShotLeds {
  std::vector<int> widths;
  std::string lit;  // '1' lit, '0' unlit, bit 7 first
  double least_lit = 1, most_unlit = 0;
};

ShotLeds leds_of(const Shot& shot) {
  const pixels::Rgba lit = pixels::led_colour(pixels::kGlowSteps);
  const pixels::Rgba unlit = pixels::led_colour(0);
  ShotLeds leds;
  std::vector<int> starts;
  char previous = ' ';
  for (int x = 0; x < shot.width; ++x) {
    char kind = ' ';
    for (int y = 0; y < shot.height && kind == ' '; ++y) {
      const pixels::Rgba colour = shot.at(x, y);
      if (colour == lit) kind = '1';
      if (colour == unlit) kind = '0';
    }
    if (kind != ' ' && kind != previous) {
      leds.lit += kind;
      leds.widths.push_back(0);
      starts.push_back(x);
    }
    if (kind != ' ') ++leds.widths.back();
    previous = kind;
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // The middle of the LED's own colour down its middle column.
    const int x = starts[k] + leds.widths[k] / 2;
    const pixels::Rgba own = leds.lit[k] == '1' ? lit : unlit;
    int top = 0;
    while (top < shot.height && shot.at(x, top) != own) ++top;
    int bottom = top;
    while (bottom < shot.height && shot.at(x, bottom) == own) ++bottom;
    const double light = pixels::luminance(shot.at(x, (top + bottom) / 2));
    if (leds.lit[k] == '1') {
      leds.least_lit = std::min(leds.least_lit, light);
    } else {
      leds.most_unlit = std::max(leds.most_unlit, light);
    }
  }
  return leds;
}

// Waits for the LEDs lit as `lit` says, each at least 1/parts of the window's width: a frame of
// the view before would show the same byte.
std::optional<ShotLeds> wait_for_leds(WindowRun& run, const std::string& lit, int parts) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (const std::optional<Shot> shot = run.shot()) {
      ShotLeds leds = leds_of(*shot);
      if (leds.lit == lit && *std::ranges::min_element(leds.widths) * parts >= shot->width) {
        return leds;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the LEDs " << lit << " never showed a 1/" << parts << " of the window wide";
  return std::nullopt;
}

TEST(WindowViewsEndToEnd, EntryTwosByteOnEveryViewTheKeysAroundAChangeAndAChaserThroughChanges) {
  const std::string log = temporary_path("window_views.txt");
  WindowRun run({"--leds=board", "--view=board", "--led-log=" + log});
  // The board view is for a whole class: its LEDs a twelfth of the window's width at least; the
  // both view's are large too.
  ASSERT_TRUE(wait_for_leds(run, "00000000", 12));
  run.key("F12");  // round to the console view, which the screen reader reads
  ASSERT_TRUE(reach_menu(run));
  run.enter("2");
  ASSERT_TRUE(run.wait_for_text("(300 pour finir) ?"));
  run.type("16");
  run.key("F12");
  run.type("5");
  run.key("Return");
  // Both, then board: 165 is 1010 0101.
  const auto both = wait_for_leds(run, "10100101", 20);
  ASSERT_TRUE(both);
  EXPECT_GE(pixels::contrast(both->least_lit, both->most_unlit), 3.0);
  run.key("F12");
  const auto board = wait_for_leds(run, "10100101", 12);
  ASSERT_TRUE(board);
  EXPECT_GE(pixels::contrast(board->least_lit, board->most_unlit), 3.0);
  run.key("F12");
  ASSERT_TRUE(run.wait_for_text("une touche pour continuer ...")) << "no key lost: 165 it was";
  EXPECT_TRUE(run.screen().shows("165"));
  run.enter("300");
  run.key("Return");
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));

  run.enter("4");
  ASSERT_TRUE(run.wait_for_text("Entrez une valeur de temporisation"));
  run.enter("0");
  ASSERT_TRUE(run.wait_for_text("Appuyez sur une touche pour terminer"));
  for (int change = 0; change < 3; ++change) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.key("F12");
  }
  // Round to the console view: F12 ended no wait, the chaser goes on.
  ASSERT_TRUE(run.wait_for_text("Appuyez sur une touche pour terminer"));
  run.key("space");
  ASSERT_TRUE(run.wait_for_text("- 7 - FIN"));
  std::vector<int> bytes;
  for (const std::string& line : rows_of(file_text(log))) {
    bytes.push_back(std::stoi(line.substr(line.find(' ') + 1)));
  }
  ASSERT_FALSE(bytes.empty());
  // The chase runs from the LEDs switched off at the end of entry 2.
  const auto before_chase = std::find(bytes.rbegin() + 1, bytes.rend(), 0);
  ASSERT_NE(before_chase, bytes.rend());
  std::vector<int> chase(before_chase.base(), bytes.end());
  ASSERT_GT(chase.size(), 10u);
  EXPECT_EQ(chase.back(), 0) << "the LEDs off at the end";
  chase.pop_back();
  for (std::size_t k = 1; k < chase.size(); ++k) {
    EXPECT_EQ(chase[k], chase[k - 1] == 128 ? 1 : chase[k - 1] * 2) << "write " << k;
  }
  std::remove(log.c_str());
}

}  // namespace
}  // namespace pelimora::e2e
