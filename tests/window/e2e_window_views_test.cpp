// The window's views in a real window (Xvfb): the LEDs found in screenshots by their colours,
// the views changed with F12 while the program runs, and the window that opens in each view on
// the screens that users have, read back pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "../pixels/luminance.hpp"
#include "../platform/e2e_screen.hpp"
#include "x_server.hpp"
#include "x_window.hpp"

namespace pelimora::e2e {
namespace {

// The LEDs of a screenshot, a row of them after another, left to right: in each band of rows
// that hold a lit or an unlit LED's colour (its glow, inside the rim), the runs of columns that
// hold it, with their widths, and the least light at a lit one's middle and the most at an unlit
// one's.
struct ShotLeds {
  std::vector<int> widths;
  std::string lit;  // '1' lit, '0' unlit, bit 7 first
  double least_lit = 1, most_unlit = 0;
};

ShotLeds leds_of(const Shot& shot) {
  const pixels::Rgba lit = pixels::led_colour(pixels::kGlowSteps);
  const pixels::Rgba unlit = pixels::led_colour(0);
  const auto kind_at = [&](int x, int y) {
    const pixels::Rgba colour = shot.at(x, y);
    return colour == lit ? '1' : colour == unlit ? '0' : ' ';
  };
  ShotLeds leds;
  for (int top = 0; top < shot.height;) {
    const auto holds_leds = [&](int y) {
      for (int x = 0; x < shot.width; ++x) {
        if (kind_at(x, y) != ' ') return true;
      }
      return false;
    };
    if (!holds_leds(top)) {
      ++top;
      continue;
    }
    int bottom = top;
    while (bottom < shot.height && holds_leds(bottom)) ++bottom;
    char previous = ' ';
    int start = 0;
    for (int x = 0; x <= shot.width; ++x) {
      char kind = ' ';
      for (int y = top; x < shot.width && y < bottom && kind == ' '; ++y) kind = kind_at(x, y);
      if (kind != previous && previous != ' ') {
        // A run ended: the light at the middle of its own colour, down its middle column.
        leds.lit += previous;
        leds.widths.push_back(x - start);
        const int middle = (start + x) / 2;
        int first = top;
        while (first < bottom && kind_at(middle, first) != previous) ++first;
        int last = first;
        while (last < bottom && kind_at(middle, last) == previous) ++last;
        const double light = pixels::luminance(shot.at(middle, (first + last) / 2));
        if (previous == '1') {
          leds.least_lit = std::min(leds.least_lit, light);
        } else {
          leds.most_unlit = std::max(leds.most_unlit, light);
        }
      }
      if (kind != previous) start = x;
      previous = kind;
    }
    top = bottom;
  }
  return leds;
}

// The least width of the LEDs of a view in a screenshot: the board view's a twelfth of the
// window's width, for a class; the both view's two rows of its console high.
int least_led(pixels::View view, const Shot& shot) {
  if (view == pixels::View::Board) return (shot.width + 11) / 12;
  const pixels::OutputLayout layout =
      pixels::lay_out(view, pixels::ConsoleAspect::SquarePixels,
                      pixels::cell_size_of(window_font()), {shot.width, shot.height});
  return 2 * window_font().height() * std::max(1, layout.scale);
}

// Waits for the LEDs lit as `lit` says, each as wide as the view wants: a frame of the view
// before would show the same byte.
std::optional<ShotLeds> wait_for_leds(WindowRun& run, const std::string& lit, pixels::View view) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (const std::optional<Shot> shot = run.shot()) {
      ShotLeds leds = leds_of(*shot);
      if (leds.lit == lit && *std::ranges::min_element(leds.widths) >= least_led(view, *shot)) {
        return leds;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the LEDs " << lit << " never showed, as large as the view wants";
  return std::nullopt;
}

TEST(WindowViewsEndToEnd, EntryTwosByteOnEveryViewTheKeysAroundAChangeAndAChaserThroughChanges) {
  const std::string log = temporary_path("window_views.txt");
  WindowRun run({"--leds=board", "--view=board", "--led-log=" + log});
  ASSERT_TRUE(wait_for_leds(run, "00000000", pixels::View::Board));
  run.key("F12");  // round to the console view, which the screen reader reads
  ASSERT_TRUE(reach_menu(run));
  run.enter("2");
  ASSERT_TRUE(run.wait_for_text("(300 pour finir) ?"));
  run.type("16");
  run.key("F12");
  run.type("5");
  run.key("Return");
  // Both, then board: 165 is 1010 0101.
  const auto both = wait_for_leds(run, "10100101", pixels::View::Both);
  ASSERT_TRUE(both);
  EXPECT_GE(pixels::contrast(both->least_lit, both->most_unlit), 3.0);
  run.key("F12");
  const auto board = wait_for_leds(run, "10100101", pixels::View::Board);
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

struct Screen {
  int width, height;
};

const char* view_name(pixels::View view) {
  return view == pixels::View::Console ? "console" : view == pixels::View::Both ? "both" : "board";
}

class WindowSizesEndToEnd : public ::testing::TestWithParam<std::tuple<Screen, pixels::View>> {};

TEST_P(WindowSizesEndToEnd, TheStartUpQuestionAndTheMenuAreTheFontAtTheWindowsWholeFactor) {
  const auto& [screen, view] = GetParam();
  const OwnXServer server(screen.width, screen.height);
  WindowRun run({"--leds=board", std::string("--view=") + view_name(view)});
  run.read_as(view);
  const bool one_line = view == pixels::View::Board;
  // Every cell shown, pixel by pixel, once the whole question has come.
  const auto question = [&](const ReadScreen& s) {
    return (one_line ? s.row_text(1).starts_with("?")
                     : s.shows("pour IBM & Goupil") && s.row_text(3).starts_with("?")) &&
           s.inexact_cells().empty();
  };
  ASSERT_TRUE(run.wait_for(question, "the question never showed exactly"));
  const std::optional<Shot> shot = run.shot();
  ASSERT_TRUE(shot);
  EXPECT_LE(shot->width, screen.width - 64) << "room for a desktop's panels";
  EXPECT_LE(shot->height, screen.height - 96) << "room for a panel and the window's title";
  const ReadScreen start = run.reader().read(*shot);
  EXPECT_EQ(start.inexact_cells(), "");
  ASSERT_GE(start.layout.scale, 1);
  if (view == pixels::View::Both && screen.width == 1920) {
    EXPECT_GE(start.layout.scale, 2) << "the both view at 1920x1080";
  }
  if (!one_line) {
    EXPECT_EQ(start.row_text(1), "Donnez l'adresse du port parallèle de l'ordinateur (en décimal)");
  }
  if (view != pixels::View::Console) {
    const ShotLeds leds = leds_of(*shot);
    ASSERT_EQ(leds.lit, "00000000");
    EXPECT_GE(*std::ranges::min_element(leds.widths), least_led(view, *shot));
  }

  run.enter("888");
  const auto menu = [&](const ReadScreen& s) {
    return s.shows(one_line ? "Choix : ?" : "- 7 - FIN") && s.inexact_cells().empty();
  };
  ASSERT_TRUE(run.wait_for(menu, "the menu never showed exactly"));
  if (!one_line) {
    EXPECT_EQ(run.screen().row_text(2), std::string(29, ' ') + "M  E  N  U");
  }

  // The other views in turn, in the same window, or in one sized for a view that does not fit.
  pixels::View shown = view;
  for (int change = 0; change < 2; ++change) {
    shown = pixels::next_view(shown);
    run.key("F12");
    run.read_as(shown);
    const auto shown_menu = [&](const ReadScreen& s) {
      return s.shows(shown == pixels::View::Board ? "Choix : ?" : "- 7 - FIN") &&
             s.inexact_cells().empty();
    };
    ASSERT_TRUE(run.wait_for(shown_menu, "a view that came with F12 never showed exactly"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowSizesEndToEnd,
    ::testing::Combine(::testing::Values(Screen{1366, 768}, Screen{1920, 1080}, Screen{2560, 1440},
                                         Screen{3840, 2160}),
                       ::testing::Values(pixels::View::Console, pixels::View::Both,
                                         pixels::View::Board)),
    [](const auto& instance) {
      const Screen& shown = std::get<0>(instance.param);
      return std::to_string(shown.width) + "x" + std::to_string(shown.height) + "_" +
             view_name(std::get<1>(instance.param));
    });

}  // namespace
}  // namespace pelimora::e2e
