// The large LED board as a class reads it from a projector: the pictures of the both and board
// views scaled to 1024x768 and 1920x1080 outputs, measured in the output's pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "font_fixture.hpp"
#include "luminance.hpp"
#include "platform/pixels/board_painter.hpp"
#include "platform/pixels/console_painter.hpp"
#include "platform/pixels/output_scaler.hpp"
#include "platform/pixels/placement.hpp"

namespace pelimora::pixels {
namespace {

struct FoundText {
  PixelRect where;
  int scale = 0;
  Rgba colour = 0;
};

// Where `text` is written in the area at the largest scale (up to 8), with the colour it is
// written in: every font pixel of it one colour, every blank one another.
std::optional<FoundText> find_text(const Picture& picture, const PixelRect& area,
                                   const std::string& text) {
  const ConsoleFont& font = test_font();
  const int cell_width = picture.cell_width();
  // The largest scale is tried first, then places from the top down and left to right, so a hit is
  // the largest, topmost, leftmost one.
  for (int scale = 8; scale >= 1; --scale) {
    // The text's pixels, one on and one off pixel first, so that most places fail at once.
    std::vector<std::pair<PixelPoint, bool>> pixels;
    for (std::size_t k = 0; k < text.size(); ++k) {
      for (int row = 0; row < font.height(); ++row) {
        const std::uint32_t bits = font.row_bits(static_cast<std::uint8_t>(text[k]), row);
        for (int column = 0; column < font.width(); ++column) {
          // The leftmost column is the highest bit. Places count whole cells: with cells 9 pixels
          // wide, column 3 of the second letter at scale 2 lies at (9 + 3) * 2 = 24. One pixel of
          // each scaled block is sampled.
          const bool on = (bits >> (font.width() - 1 - column) & 1) != 0;
          pixels.push_back(
              {{(static_cast<int>(k) * cell_width + column) * scale, row * scale}, on});
        }
      }
    }
    // Lit pixels go to the front, then the first blank one is swapped into second place, so
    // pixels[0] and pixels[1] give the two colours to test. The text must hold at least one lit
    // and one blank pixel.
    std::stable_partition(pixels.begin(), pixels.end(), [](const auto& p) { return p.second; });
    const auto first_off =
        std::find_if(pixels.begin(), pixels.end(), [](const auto& p) { return !p.second; });
    std::iter_swap(pixels.begin() + 1, first_off);
    const int width = static_cast<int>(text.size()) * cell_width * scale;
    const int height = font.height() * scale;
    // The whole text has to fit in the area: one cut by its edge is not found.
    for (int y = area.y; y + height <= area.y + area.height; ++y) {
      for (int x = area.x; x + width <= area.x + area.width; ++x) {
        const Rgba on = picture.pixel(x + pixels[0].first.x, y + pixels[0].first.y);
        const Rgba off = picture.pixel(x + pixels[1].first.x, y + pixels[1].first.y);
        // Without this an evenly coloured patch would match whatever the text.
        if (on == off) continue;
        const bool matches = std::all_of(pixels.begin(), pixels.end(), [&](const auto& p) {
          return picture.pixel(x + p.first.x, y + p.first.y) == (p.second ? on : off);
        });
        if (matches) return FoundText{{x, y, width, height}, scale, on};
      }
    }
  }
  return std::nullopt;
}

// 128 + 32 + 4 + 1 = 165, so LEDs 7, 5, 2 and 0 are lit; the value tests look for "165" in the
// picture.
constexpr std::uint8_t kByte = 0b1010'0101;

// The index is the bit number: byte 5 gives entries 0 and 2 a share of 1 and the others 0.
std::array<float, 8> shares_of(std::uint8_t byte) {
  std::array<float, 8> shares{};
  for (int led = 0; led < 8; ++led) {
    shares[static_cast<std::size_t>(led)] = static_cast<float>((byte >> led) & 1);
  }
  return shares;
}

bool lit(int led) {
  return ((kByte >> led) & 1) != 0;
}

// Runs its tests for the both view and the board view. The constructor has already painted kByte
// with one notice, so a test's own paint calls start from a drawn board.
class LargeBoardTest : public ::testing::TestWithParam<View> {
 protected:
  LargeBoardTest() : picture(test_font(), GetParam()) {
    board.paint(shares_of(kByte), board_notice_lines({"LED output: the on-screen board"}, picture),
                picture);
  }

  // The band under an LED, between the middles of its neighbours.
  PixelRect under(int led) const {
    // LED 0 is the rightmost, so the spacing is positive. With centres 80 apart the band starts 40
    // left of its LED's centre and is 80 wide: neighbouring bands meet without overlapping. This
    // holds while the LEDs stand in one row.
    const PixelRect square = led_square(picture, led);
    const int spacing = led_centre(picture, 0).x - led_centre(picture, 1).x;
    return {led_centre(picture, led).x - spacing / 2, square.y + square.height, spacing,
            picture.height() - square.y - square.height};
  }

  Picture picture;
  BoardPainter board;
};

TEST_P(LargeBoardTest, EachLedHasItsBitNumberAndItsWeightUnderItTheLitOnesLighter) {
  std::optional<double> lit_weight, unlit_weight;
  for (int led = 0; led < 8; ++led) {
    SCOPED_TRACE(led);
    const auto weight = find_text(picture, under(led), std::to_string(1 << led));
    ASSERT_TRUE(weight);
    // The band is cut off at the weight's top, so that the 6 of "64" cannot pass for LED 6's
    // number.
    PixelRect above_weight = under(led);
    above_weight.height = weight->where.y - above_weight.y;
    const auto number = find_text(picture, above_weight, std::to_string(led));
    ASSERT_TRUE(number) << "the number above the weight";
    EXPECT_GE(number->scale, 2);
    EXPECT_GE(weight->scale, 2);
    (lit(led) ? lit_weight : unlit_weight) = luminance(weight->colour);
  }
  // kByte has both set and clear bits, so both values are filled; each keeps the last LED of its
  // kind, 7 for lit and 6 for unlit.
  EXPECT_GE(contrast(*lit_weight, *unlit_weight), 3.0);
}

TEST_P(LargeBoardTest, TheNoticesAreWrittenUnderTheBoard) {
  const PixelRect led = led_square(picture, 7);
  const auto notice = find_text(
      picture, {0, led.y + led.height, picture.width(), picture.height() - led.y - led.height},
      "LED output: the on-screen board");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->scale, 1);
  EXPECT_GT(notice->where.y, under(0).y + find_text(picture, under(0), "1")->where.height);
}

TEST_P(LargeBoardTest, OneLedChangedRedrawsItAndItsWeightAlone) {
  // Wipes the constructor's notice, so that the next call has nothing left to change and must
  // return an empty rectangle.
  board.paint(shares_of(kByte), {}, picture);  // the notice goes
  const PixelRect unchanged = board.paint(shares_of(kByte), {}, picture);
  EXPECT_TRUE(unchanged.empty());
  const PixelRect changed = board.paint(shares_of(kByte | 0b1000), {}, picture);
  const auto weight = find_text(picture, under(3), "8");
  ASSERT_TRUE(weight);
  // The union is a bounding box, so it spans the number between LED and weight as well; exact
  // equality rules out a redraw reaching into a neighbour.
  PixelRect expected = led_square(picture, 3);
  expected.unite(weight->where);
  EXPECT_EQ(changed, expected);
}

// The picture laid out for a projector's output and scaled to it, as the window shows it.
struct Output {
  int width, height;
  OutputLayout layout;
  std::vector<std::uint32_t> pixels;
  // With the opacity that the output leaves out.
  Rgba at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] |
           rgb(0, 0, 0);
  }
};

// Changes the caller's picture too: set_view gives it the layout for this output, so led_centre
// answers for the new size afterwards. It has to come before paint, which draws into that layout,
// and paint before copy.
Output scaled(Picture& picture, int width, int height) {
  Output output{
      width, height,
      lay_out(picture.view(), ConsoleAspect::SquarePixels, picture.cell_size(), {width, height}),
      std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
  picture.set_view(picture.view(), output.layout.picture);
  BoardPainter board;
  board.paint(shares_of(kByte), {}, picture);
  OutputScaler scaler;
  // The picture's own channel order, so that the output holds Rgba values.
  scaler.copy(picture, {}, output.layout.placement,
              {output.pixels.data(), width, height, width, {0, 8, 16}});
  return output;
}

TEST_P(LargeBoardTest, AtProjectorSizesEightLargeLedsBit7LeftLitAsTheByteSaysLightFromDark) {
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const Output output = scaled(picture, width, height);
    const PixelRect& place = output.layout.placement;
    // A factor of 0 is what lay_out gives when no whole factor fits; the both view's least width
    // would then be 0 and its check would prove nothing.
    ASSERT_GE(output.layout.scale, 1);
    // With a 960-wide picture placed 1920 wide from 0, x = 100 lands on 200. Multiplying before
    // the integer division keeps a factor's fraction.
    const auto out_x = [&](int x) { return place.x + x * place.width / picture.width(); };
    const auto out_y = [&](int y) { return place.y + y * place.height / picture.height(); };
    // The module's colour between LEDs 7 and 6.
    const Rgba module =
        output.at((out_x(led_centre(picture, 7).x) + out_x(led_centre(picture, 6).x)) / 2,
                  out_y(led_centre(picture, 7).y));
    // The board view is for a whole class: its LEDs a twelfth of the window's width at least;
    // the both view's two rows of the console high.
    const int least = GetParam() == View::Board ? width / 12 : 2 * 16 * output.layout.scale;
    // Starting from the ends of the luminance range, these become the dimmest lit and the lightest
    // unlit LED, so the contrast checked below is that of the worst pair.
    double lit_light = 1, unlit_light = 0;
    int previous_left = width;
    for (int led = 0; led < 8; ++led) {
      SCOPED_TRACE(led);
      const int cx = out_x(led_centre(picture, led).x), cy = out_y(led_centre(picture, led).y);
      int left = cx, right = cx;
      while (left > 0 && output.at(left - 1, cy) != module) --left;
      while (right + 1 < width && output.at(right + 1, cy) != module) ++right;
      EXPECT_GE(right - left + 1, least);
      // Going from LED 0 up, each must end left of where the one before began, which puts bit 7
      // leftmost.
      EXPECT_LT(right, previous_left) << "LED " << led << " right of LED " << led + 1;
      EXPECT_EQ(cy, out_y(led_centre(picture, 0).y)) << "in one row";
      previous_left = left;
      EXPECT_EQ(output.at(cx, cy), led_colour(lit(led) ? kGlowSteps : 0));
      // The mean light of the LED's middle, half its width across.
      double light = 0;
      // For an LED 85 pixels wide this is 21, and the loops run from -10 to 9: 20 by 20 pixels
      // about the centre.
      const int half = (right - left + 1) / 4;
      for (int y = cy - half / 2; y < cy + half / 2; ++y) {
        for (int x = cx - half / 2; x < cx + half / 2; ++x) light += luminance(output.at(x, y));
      }
      // Rounded as the loop bounds are, 21 / 2 * 2 = 20, so the divisor is the 400 pixels summed
      // and not 441.
      light /= half / 2 * 2 * (half / 2 * 2);
      if (lit(led)) {
        lit_light = std::min(lit_light, light);
      } else {
        unlit_light = std::max(unlit_light, light);
      }
    }
    EXPECT_GE(contrast(lit_light, unlit_light), 3.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, LargeBoardTest, ::testing::Values(View::Both, View::Board),
                         [](const auto& test) {
                           return std::string(test.param == View::Both ? "Both" : "Board");
                         });

bool holds(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

TEST(BoardValueTest, WhenAskedTheBoardViewShowsTheBytesValueAsLargeAsTheWeightsRedrawnWithThem) {
  Picture picture(test_font(), View::Board);
  BoardPainter board;
  const PixelRect whole{0, 0, picture.width(), picture.height()};
  board.paint(shares_of(kByte), {}, picture);
  EXPECT_FALSE(find_text(picture, whole, "165")) << "not shown unless asked";

  board.show_value(true);
  board.paint(shares_of(kByte), {}, picture);
  // The third argument asks for the LED's place in the layout that has room for the value.
  const PixelRect led = led_square(picture, 0, true);
  const auto weight = find_text(picture, {led.x, led.y + led.height, led.width, 200}, "1");
  ASSERT_TRUE(weight);
  const int weights_end = weight->where.y + weight->where.height;
  const PixelRect below{0, weights_end, picture.width(), picture.height() - weights_end};
  const auto value = find_text(picture, below, "165");
  ASSERT_TRUE(value) << "under the weights";
  EXPECT_EQ(value->scale, weight->scale);
  EXPECT_EQ(value->colour, weight->colour) << "as the lit weights";
  EXPECT_TRUE(board.paint(shares_of(kByte), {}, picture).empty());

  // The value shrinks from three digits to one here, so a paint that only wrote the new text could
  // leave old digits beside it.
  const PixelRect changed = board.paint(shares_of(5), {}, picture);
  // The search stays below the weights, since LED 5 has a "5" of its own above them.
  const auto new_value = find_text(picture, below, "5");
  ASSERT_TRUE(new_value);
  EXPECT_EQ(new_value->scale, weight->scale);
  EXPECT_TRUE(holds(changed, value->where)) << "the old value wiped";
  EXPECT_FALSE(find_text(picture, whole, "165"));

  board.show_value(false);
  board.paint(shares_of(kByte), {}, picture);
  EXPECT_FALSE(find_text(picture, whole, "165"));
  // Without the third argument this is the centre in the layout without the value, where LED 0
  // must now be drawn lit.
  const PixelPoint centre = led_centre(picture, 0);
  EXPECT_EQ(picture.pixel(centre.x, centre.y), led_colour(kGlowSteps)) << "the board laid out anew";
}

TEST(BoardValueTest, TheBothViewHasNoRoomForTheValueAndKeepsItsLayout) {
  Picture picture(test_font(), View::Both);
  BoardPainter board;
  board.show_value(true);
  board.paint(shares_of(kByte), {}, picture);
  EXPECT_FALSE(find_text(picture, {0, 0, picture.width(), picture.height()}, "165"));
  for (int led = 0; led < 8; ++led)
    EXPECT_EQ(led_square(picture, led, true), led_square(picture, led));
}

TEST(BothViewTest, BesideTheConsoleTwoRowsOfFourBit7FirstEachWithItsWeightTheConsoleAtLeft) {
  // The both view as a 1840x800 window lays it out at a factor of 2: 200 pixels beside the console.
  Picture picture(test_font(), View::Both, PixelSize{920, 400});
  // 80 columns of 9 and 25 rows of 16 make 720 by 400, which leaves 920 - 720 = 200 for the board.
  EXPECT_EQ(picture.console_area(), (PixelRect{0, 0, 720, 400}));
  EXPECT_EQ(picture.board_area(), (PixelRect{720, 0, 200, 400}));
  BoardPainter board;
  board.paint(shares_of(kByte), board_notice_lines({"LED output: the on-screen board"}, picture),
              picture);
  for (int led = 0; led < 8; ++led) {
    SCOPED_TRACE(led);
    const PixelRect square = led_square(picture, led);
    // Bit 7 at the top left, bit 3 under it: a nibble a row.
    const PixelRect first_of_row = led_square(picture, led < 4 ? 3 : 7);
    EXPECT_EQ(square.y, first_of_row.y);
    // The formula names the upper row's LED in the same column: LED 1 gives 7 - 6 % 4 = 5, while
    // LEDs 4 to 7 give themselves.
    EXPECT_EQ(square.x, led_square(picture, 7 - (7 - led) % 4).x);
    EXPECT_GE(square.width, 2 * 16) << "two rows of the console high";
    const PixelRect below{square.x - square.width / 4, square.y + square.height,
                          square.width * 3 / 2, 3 * 16};
    EXPECT_TRUE(find_text(picture, below, std::to_string(led))) << "its number";
    EXPECT_TRUE(find_text(picture, below, std::to_string(1 << led))) << "its weight";
    EXPECT_EQ(picture.pixel(led_centre(picture, led).x, led_centre(picture, led).y),
              led_colour(lit(led) ? kGlowSteps : 0));
  }
  EXPECT_GT(led_square(picture, 3).y, led_square(picture, 7).y + led_square(picture, 7).height);
  // The full notice is 31 letters, 279 pixels at 9 each, too wide for 200; its first 15 letters
  // need 135 and fit on one line.
  EXPECT_TRUE(find_text(picture, picture.board_area(), "LED output: the"))
      << "the notices, wrapped to the board's width";
}

TEST(BoardViewTest, ShowsTheConsolesCurrentLineSmallAboveTheBoard) {
  Picture picture(test_font(), View::Board);
  ConsolePainter painter;
  CellGrid cells{};
  for (auto& row : cells) row.fill({' ', 0x07});
  const auto write = [&](int row, const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      cells[static_cast<std::size_t>(row - 1)][k] = {static_cast<std::uint8_t>(text[k]), 0x0F};
    }
  };
  write(1, "Title");
  write(5, "Nombre ?");
  write(7, "Binaire");
  const PixelRect above{0, 0, picture.width(), picture.board_area().y};
  // The cursor is in its off phase here, yet its row is the one shown: the shape decides, not the
  // blink.
  painter.paint({&cells, 5, 10, CursorShape::Overwrite}, {false, true}, picture);
  EXPECT_TRUE(find_text(picture, above, "Nombre ?")) << "the cursor's row, while it is shown";
  EXPECT_FALSE(find_text(picture, above, "Title"));
  // The cursor still stands in row 5, but hidden it no longer counts, and row 7 is the lowest with
  // text.
  painter.paint({&cells, 5, 10, CursorShape::Hidden}, {false, true}, picture);
  const auto line = find_text(picture, above, "Binaire");
  ASSERT_TRUE(line) << "else the lowest row with text";
  EXPECT_EQ(line->scale, 1);
  EXPECT_FALSE(find_text(picture, above, "Nombre ?"));
}

TEST(ViewTest, NamesTheRoundOfTheViewKeyAndTheDefaultByTheScreensShape) {
  EXPECT_EQ(view_named("console"), View::Console);
  EXPECT_EQ(view_named("both"), View::Both);
  EXPECT_EQ(view_named("board"), View::Board);
  EXPECT_EQ(view_named("Board"), std::nullopt);
  EXPECT_EQ(next_view(next_view(next_view(View::Console))), View::Console);
  EXPECT_EQ(next_view(View::Console), View::Both);
  // The shape decides: 4:3 (1.33) and 16:10 (1.6) expect the console view, while the wider screens
  // (1.78, 2.37) and the narrower ones (1.25, 0.75) expect the both view.
  const struct {
    int width, height;
    View expected;
  } screens[] = {
      {1024, 768, View::Console}, {1280, 800, View::Console}, {1920, 1200, View::Console},
      {1920, 1080, View::Both},   {2560, 1080, View::Both},   {1280, 1024, View::Both},
      {768, 1024, View::Both},
  };
  for (const auto& s : screens) {
    EXPECT_EQ(view_for_screen(s.width, s.height), s.expected) << s.width << "x" << s.height;
  }
}

TEST(LayOutTest, TheConsoleViewAt4To3KeepsItsNaturalSizeStretchedTooSmallAWindowShrinksIt) {
  const CellSize cell;
  // 936 doubles to 1872 while 400 grows 2.7 times to 1080, so the console's 720 columns become
  // 1440, which is 4:3 to 1080. The 48 columns left over are split into 24 a side.
  EXPECT_EQ(lay_out(View::Console, ConsoleAspect::Crt4x3, cell, {1920, 1080}),
            (OutputLayout{{936, 400}, {24, 0, 1872, 1080}, 0}));
  // 640 * 700 / 720 is 622, and (700 - 622) / 2 = 39 centres the picture.
  EXPECT_EQ(lay_out(View::Both, ConsoleAspect::SquarePixels, cell, {700, 700}),
            (OutputLayout{{720, 640}, {0, 39, 700, 622}, 0}))
      << "no whole factor fits: the natural picture, shrunk";
  EXPECT_EQ(lay_out(View::Board, ConsoleAspect::SquarePixels, cell, {1920, 1080}),
            (OutputLayout{{960, 540}, {0, 0, 1920, 1080}, 2}));
}

}  // namespace
}  // namespace pelimora::pixels
