#include "platform/pixels/output_scaler.hpp"

#include <gtest/gtest.h>

#include "font_fixture.hpp"
#include "platform/pixels/console_painter.hpp"

namespace pelimora::pixels {
namespace {

class OutputScalerTest : public ::testing::Test {
 protected:
  OutputScalerTest() : picture(test_font()) {
    cells[0][0] = {'A', 0x1E};
    cells[1][1] = {0xDB, 0x0C};
    painter.paint(view, {}, picture);
  }
  OutputPixels output(int width, int height, OutputFormat format = {}) {
    buffer.assign(static_cast<std::size_t>(width * height), 0xDEADBEEF);
    return {buffer.data(), width, height, width, format};
  }
  std::uint32_t at(const OutputPixels& out, int x, int y) const {
    return buffer[static_cast<std::size_t>(y * out.pitch + x)];
  }

  CellGrid cells{};
  ScreenView view{&cells, 1, 1, CursorShape::Hidden};
  Picture picture;
  ConsolePainter painter;
  OutputScaler scaler;
  std::vector<std::uint32_t> buffer;
};

TEST_F(OutputScalerTest, RepeatsEachPixelByTheWholeFactorInTheOutputsChannelOrder) {
  const OutputPixels out = output(2000, 900, {0, 8, 16});
  const PixelRect placement{64, 50, 1872, 800};
  EXPECT_EQ(scaler.copy(picture, {}, placement, out), (PixelRect{0, 0, 2000, 900}));
  EXPECT_EQ(at(out, 0, 0), 0u) << "border blackened";
  EXPECT_EQ(at(out, 1999, 899), 0u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 18; ++x) {
      // {0, 8, 16} is the picture's own order: the same value without its alpha.
      ASSERT_EQ(at(out, 64 + x, 50 + y), picture.pixel(x / 2, y / 2) & 0xFFFFFF) << x << "," << y;
    }
  }
  // The full block of cell (2, 2) in light red, with the XRGB order of most windows.
  const OutputPixels xrgb = output(1872, 800);
  scaler.copy(picture, {}, {0, 0, 1872, 800}, xrgb);
  EXPECT_EQ(at(xrgb, 2 * 9 + 3, 2 * 16 + 5), 0xFF5555u);
}

TEST_F(OutputScalerTest, CopiesOnlyTheChangedAreaScaled) {
  const OutputPixels out = output(1872, 800);
  const PixelRect placement{0, 0, 1872, 800};
  scaler.copy(picture, {}, placement, out);
  cells[0][0] = {'B', 0x0A};
  const PixelRect changed = painter.paint(view, {}, picture);
  buffer[static_cast<std::size_t>(40 * 1872)] = 0x123456;  // outside the change: kept
  EXPECT_EQ(scaler.copy(picture, changed, placement, out), (PixelRect{0, 0, 18, 32}));
  EXPECT_EQ(at(out, 0, 40), 0x123456u);
  EXPECT_TRUE(scaler.copy(picture, {}, placement, out).empty());
  scaler.forget();
  EXPECT_EQ(scaler.copy(picture, {}, placement, out), (PixelRect{0, 0, 1872, 800}));
  // Another view at the same placement: its pixels map from other places, all copied anew.
  picture.set_view(View::Both);
  EXPECT_EQ(scaler.copy(picture, {}, placement, out), (PixelRect{0, 0, 1872, 800}));
}

TEST_F(OutputScalerTest, ShrinksIntoAWindowSmallerThanThePictureSmoothly) {
  const OutputPixels out = output(468, 200, {0, 8, 16});
  scaler.copy(picture, {}, {0, 0, 468, 200}, out);
  // Every output pixel is the mean of the 2x2 picture pixels under it.
  for (const auto& [x, y] : {std::pair{5, 9}, std::pair{1, 2}, std::pair{467, 199}}) {
    int red = 0;
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) red += red_of(picture.pixel(2 * x + dx, 2 * y + dy));
    }
    EXPECT_EQ(at(out, x, y) & 0xFF, static_cast<std::uint32_t>((red + 2) / 4)) << x << "," << y;
  }
  // The A's strokes, one pixel wide, show in every output row that they cross, where picking
  // one picture pixel in two would drop some.
  const Rgba blue = kVgaPalette[1];
  for (int y = 0; y < 8; ++y) {
    bool crossed = false, shown = false;
    for (int x = 0; x < 4; ++x) {
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) crossed |= picture.pixel(2 * x + dx, 2 * y + dy) != blue;
      }
      shown |= (at(out, x, y) | rgb(0, 0, 0)) != blue;
    }
    EXPECT_EQ(shown, crossed) << "row " << y;
  }
  // A change redraws the output pixels that hold any of it.
  cells[0][0] = {'B', 0x0A};
  const PixelRect changed = painter.paint(view, {}, picture);
  EXPECT_EQ(scaler.copy(picture, changed, {0, 0, 468, 200}, out), (PixelRect{0, 0, 5, 8}));
}

}  // namespace
}  // namespace pelimora::pixels
