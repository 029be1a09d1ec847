/*
 * Places eight LEDs and the program's notices around the screen and redraws only what changed. The
 * terminal size decides the placement; each draw then turns brightness into steps of the colour
 * depth, compares them and the wrapped notice lines with those of the last draw, and writes the
 * differences. That memory holds only while the terminal keeps its contents, so forget() must
 * follow a clear. Notices that find no room are handed back to the caller, and board_title can put
 * them in the title.
 */
#include "platform/terminal/led_board.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "console/platform.hpp"
#include "platform/front_end/notice_lines.hpp"
#include "platform/front_end/utf8.hpp"

namespace pelimora::terminal {
namespace {

constexpr int kBoardWidth = 15;  // eight LEDs with a blank between each two
constexpr std::string_view kBitNumbers = "7 6 5 4 3 2 1 0";
// In one row each LED follows its bit number: "7● 6○ ...".
constexpr int kRowBoardWidth = 23;
constexpr std::string_view kRowBitNumbers = "7  6  5  4  3  2  1  0";
constexpr char32_t kLitGlyph = U'●';
constexpr char32_t kUnlitGlyph = U'○';
constexpr Pen kLabelPen{pc_foreground(7), 0, false};
constexpr int kPaletteSteps = 4;
constexpr int kRgbSteps = 32;

bool lit_in_title(float share) {
  // Exactly half counts as unlit. The Basic colour depth uses the same threshold through
  // led_level, so board and title agree there.
  return share > 0.5f;
}

// The level must come from led_level with the same depth, since its range differs: 0 to 1, 0 to 4
// or 0 to 32.
Pen led_pen(int level, ColorDepth depth) {
  switch (depth) {
    case ColorDepth::Basic:
      return {pc_foreground(level > 0 ? 12 : 4), 0, false};
    case ColorDepth::Palette256:  // the red axis of the colour cube, 1 (dim) to 5 (bright)
      // Level 0 gives index 52 and level 4 gives 196.
      return {palette_foreground(static_cast<std::uint8_t>(16 + 36 * (1 + level))), 0, false};
    case ColorDepth::TrueColor: {
      // Linear steps from dim to bright in whole numbers: level 16 gives red 64 + 191 * 16 / 32 =
      // 159 and green 16, level 32 gives 255 and 32.
      const auto channel = [level](int dim, int bright) {
        return static_cast<std::uint8_t>(dim + (bright - dim) * level / kRgbSteps);
      };
      return {rgb_foreground(channel(64, 255), channel(0, 32), channel(0, 32)), 0, false};
    }
  }
  return {};
}

// The lines of the notices that the room beside the board holds: the newest notices that fit,
// oldest first; when not even the newest one fits, its first lines, the last one marked as cut.
// all_fit tells whether every notice is there.
std::vector<std::string> lines_in_room(const std::vector<std::string>& notices,
                                       const BoardPlacement& placement, bool& all_fit) {
  // The row count can be negative: a terminal 96 columns wide with 2 rows gives 2 - 4 + 1 = -1.
  // Without the clamp it would become a huge unsigned number and everything would seem to fit.
  const auto rows = static_cast<std::size_t>(std::max(placement.notice_rows, 0));
  std::vector<std::string> lines;
  all_fit = true;
  // The newest notice is the last in the vector, so the walk goes backwards.
  for (auto notice = notices.rbegin(); notice != notices.rend(); ++notice) {
    std::vector<std::string> its_lines;
    front_end::wrap_notice(printable_text(*notice), placement.notice_width, its_lines);
    // An older notice is shown whole or not at all. With 3 rows, a newest notice of 2 lines and
    // one of 2 before it, the sum 4 exceeds 3 and only the newest stays.
    if (lines.size() + its_lines.size() > rows) {
      all_fit = false;
      if (lines.empty() && rows > 0) {
        // The last row takes as much of the rest as it holds.
        for (std::size_t k = rows; k < its_lines.size(); ++k) {
          its_lines[rows - 1] += ' ' + its_lines[k];
        }
        its_lines.resize(rows);
        front_end::mark_cut(its_lines.back(), placement.notice_width);
        lines = std::move(its_lines);
      }
      break;
    }
    // Inserting at the front puts each older notice above the newer ones.
    lines.insert(lines.begin(), its_lines.begin(), its_lines.end());
  }
  return lines;
}

}  // namespace

BoardPlacement place_board(int terminal_rows, int terminal_columns) {
  BoardPlacement placement;
  if (terminal_rows >= kRowsForBoardBelow) {
    placement.where = BoardPlacement::Where::Below;
    placement.led_row = kScreenRows + 1;
    placement.led_column = 1;
    placement.notice_row = kScreenRows + 1;
    placement.notice_column = kBoardWidth + 4;
    // With 27 rows this leaves 2 rows for notices, beside the LEDs and their numbers.
    placement.notice_rows = terminal_rows - kScreenRows;
    placement.notice_width = terminal_columns - placement.notice_column + 1;
  } else if (terminal_columns >= kColumnsForBoardRight) {
    placement.where = BoardPlacement::Where::Right;
    placement.led_row = 1;
    placement.led_column = kScreenColumns + 2;
    // Rows 1 and 2 hold the LEDs and their numbers, row 3 stays free. At 96 columns the notices
    // start in column 82 and are 15 wide, as wide as the board.
    placement.notice_row = 4;
    placement.notice_column = placement.led_column;
    placement.notice_rows = std::min(terminal_rows, kScreenRows) - placement.notice_row + 1;
    placement.notice_width = terminal_columns - placement.notice_column + 1;
  } else if (terminal_rows == kScreenRows + 1) {
    placement.where = BoardPlacement::Where::Row;
    placement.led_row = kScreenRows + 1;
    placement.led_column = 1;
    placement.notice_row = kScreenRows + 1;
    placement.notice_column = kRowBoardWidth + 4;
    placement.notice_rows = 1;
    placement.notice_width = terminal_columns - placement.notice_column + 1;
  }
  // With no branch taken, the defaults remain: Title, and zero rows for notices.
  return placement;
}

int led_level(float share_lit, ColorDepth depth) {
  // clamp would let NaN through, and converting NaN to an integer is undefined, so it counts as
  // unlit.
  const float share = std::isnan(share_lit) ? 0.0f : std::clamp(share_lit, 0.0f, 1.0f);
  switch (depth) {
    case ColorDepth::Basic:
      return lit_in_title(share) ? 1 : 0;
    // Rounded up: any light at all shows, as the eye sees a LED lit for a moment. (The chaser
    // at full speed lights each LED for about an eighth of the time, just below or above.)
    case ColorDepth::Palette256:
      // A share of 0.01 gives 0.04, rounded up to 1; only a share of 0 stays at level 0.
      return static_cast<int>(std::ceil(share * kPaletteSteps));
    case ColorDepth::TrueColor:
      return static_cast<int>(std::ceil(share * kRgbSteps));
  }
  return 0;
}

std::string board_title(const std::optional<std::array<float, 8>>& brightness,
                        const std::vector<std::string>& notices) {
  std::string title = "pelimora";
  if (brightness) {
    title += ' ';
    // The test comes before the decrement, so the body sees 7 down to 0 and the unsigned index is
    // never used after wrapping.
    for (std::size_t led = 8; led-- > 0;) {
      front_end::append_utf8(lit_in_title((*brightness)[led]) ? kLitGlyph : kUnlitGlyph, title);
    }
  }
  for (const std::string& notice : notices) {
    title += ' ';
    title += printable_text(notice);
  }
  return title;
}

void LedBoard::draw_led(const BoardPlacement& placement, int led, int level,
                        TerminalWriter& writer) const {
  const int column =
      placement.where == BoardPlacement::Where::Row ? 3 * (7 - led) + 1 : 2 * (7 - led);
  writer.cursor.move_to(placement.led_row, placement.led_column + column, writer.out);
  writer.pen.set(led_pen(level, depth_), writer.out);
  // Basic colours also tell an unlit LED by its hollow glyph; at the other depths the colour alone
  // carries the level.
  writer.glyph(depth_ == ColorDepth::Basic && level == 0 ? kUnlitGlyph : kLitGlyph);
}

std::vector<std::string> LedBoard::draw(const BoardPlacement& placement,
                                        const std::array<float, 8>& brightness,
                                        const std::vector<std::string>& notices,
                                        TerminalWriter& writer) {
  bool notices_fit = true;
  std::vector<std::string> lines = lines_in_room(notices, placement, notices_fit);

  const bool full = !drawn_ || drawn_->placement != placement;
  if (full) {
    // The empty line list makes the loop below write every notice line again after a move or a
    // clear.
    drawn_ = Drawn{placement, {}, {}};
    if (placement.where == BoardPlacement::Where::Row) {
      // The labels must go first: the LEDs are drawn afterwards into the blanks between the
      // numbers.
      writer.text(placement.led_row, placement.led_column, kLabelPen, kRowBitNumbers,
                  kRowBoardWidth);
    } else {
      writer.text(placement.led_row, placement.led_column, kLabelPen, "", kBoardWidth);
      writer.text(placement.led_row + 1, placement.led_column, kLabelPen, kBitNumbers, kBoardWidth);
    }
  }
  for (int led = 0; led < 8; ++led) {
    const auto index = static_cast<std::size_t>(led);
    const int level = led_level(brightness[index], depth_);
    if (full || level != drawn_->levels[index]) draw_led(placement, led, level, writer);
    drawn_->levels[index] = level;
  }
  const std::vector<std::string>& old_lines = drawn_->notice_lines;
  // Running to the longer of the two lists also overwrites rows that only the previous draw used,
  // with empty text.
  for (std::size_t k = 0; k < std::max(lines.size(), old_lines.size()); ++k) {
    if (k < lines.size() && k < old_lines.size() && lines[k] == old_lines[k]) continue;
    writer.text(placement.notice_row + static_cast<int>(k), placement.notice_column, kLabelPen,
                k < lines.size() ? lines[k] : std::string_view{}, placement.notice_width);
  }
  drawn_->notice_lines = std::move(lines);
  // All notices go back, including those shown, so that the title can carry the full set.
  return notices_fit ? std::vector<std::string>{} : notices;
}

}  // namespace pelimora::terminal
