#include "platform/terminal/renderer.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/front_end/notice_lines.hpp"
#include "platform/front_end/utf8.hpp"
#include "platform/translation/translate.hpp"

namespace pelimora::terminal {
namespace {

// Terminals that know synchronized output show the frame at once, without half-drawn states.
constexpr std::string_view kBeginFrame = "\x1b[?2026h";
constexpr std::string_view kEndFrame = "\x1b[?2026l";
constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kUnderlineCursor = "\x1b[4 q";
constexpr std::string_view kBlockCursor = "\x1b[2 q";
// Unchanged cells between two changed ones are sent again when that is shorter than a move.
constexpr int kLongestRewrittenGap = 3;

// The smallest terminal that shows the screen: one row short of it, as terminals often open at
// 80x24. The program never writes row 25 but for the Ctrl+T key legend, which then goes into
// the title.
constexpr int kFewestRows = kScreenRows - 1;

// What the sizes allow, told with the first notices.
constexpr const char* kOneRowShort =
    N_("terminal one row short of 80x25: row 25 goes into the title");
constexpr const char* kBoardNeeds = N_("the LED board needs 80x27, or 96 columns");

// The text of a row for the title: its glyphs, runs of blanks as one.
std::string title_text_of(const std::array<pelimora::Cell, kScreenColumns>& row) {
  std::string text;
  for (const pelimora::Cell& cell : row) {
    if (cell.character == ' ' && (text.empty() || text.back() == ' ')) continue;
    text += front_end::utf8_of_cp437(cell.character);
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void append_frame(const std::string& body, std::string& out) {
  if (body.empty()) return;
  out += kBeginFrame;
  out += body;
  out += kEndFrame;
}

}  // namespace

Renderer::Renderer(ColorDepth depth) : board_(depth) {}

void Renderer::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cursor_.set_terminal_size(rows, columns);
  full_redraw_ = true;
  small_notice_shown_ = false;
  // The terminal may have been another program's meanwhile (a stopped job): its title too.
  title_.reset();
}

void Renderer::render(const Frame& frame, std::string& out) {
  if (rows_ < kFewestRows || columns_ < kScreenColumns) {
    render_small_terminal(frame, out);
  } else {
    render_picture(frame, out);
  }
}

void Renderer::render_small_terminal(const Frame& frame, std::string& out) {
  std::string body;
  if (!small_notice_shown_) {
    clear_terminal(body);
    body += kHideCursor;
    // The sizes first, over as many rows as the terminal has.
    std::string size;
    append_decimal(columns_, size);
    size += 'x';
    append_decimal(rows_, size);
    const std::string needs = translation::fill(_("pelimora needs 80x24 or more (now %s)"), {size});
    std::vector<std::string> lines;
    if (columns_ > 0) {
      front_end::wrap_notice(needs, columns_, lines);
      front_end::wrap_notice(_(kBoardNeeds), columns_, lines);
    }
    for (int row = 1; row <= rows_ && row <= static_cast<int>(lines.size()); ++row) {
      body += "\x1b[";
      append_decimal(row, body);
      body += 'H';
      body += lines[static_cast<std::size_t>(row - 1)];
    }
    small_notice_shown_ = true;
    cursor_shape_ = pelimora::CursorShape::Hidden;
    cursor_.forget();
  }
  set_title(board_title(frame.led_brightness, frame.notices), body);
  append_frame(body, out);
}

void Renderer::render_picture(const Frame& frame, std::string& out) {
  std::string body;
  TerminalWriter writer{body, cursor_, pen_};
  if (full_redraw_) {
    clear_terminal(body);
    full_redraw_ = false;
  }
  const int shown_rows = std::min(rows_, kScreenRows);
  if (frame.cells != nullptr) draw_cells(*frame.cells, shown_rows, writer);

  const BoardPlacement placement = place_board(rows_, columns_);
  std::vector<std::string> notices;
  if (shown_rows < kScreenRows) notices.emplace_back(_(kOneRowShort));
  if (placement.where == BoardPlacement::Where::Title) notices.emplace_back(_(kBoardNeeds));
  notices.insert(notices.end(), frame.notices.begin(), frame.notices.end());
  // The title holds row 25 when the terminal has no room for it, and the notices that found
  // none beside the board.
  std::vector<std::string> in_title;
  if (shown_rows < kScreenRows && frame.cells != nullptr) {
    std::string legend = title_text_of(frame.cells->back());
    if (!legend.empty()) in_title.push_back(std::move(legend));
  }
  if (placement.where == BoardPlacement::Where::Title) {
    in_title.insert(in_title.end(), notices.begin(), notices.end());
    set_title(board_title(frame.led_brightness, in_title), body);
  } else {
    const std::vector<std::string> no_room =
        board_.draw(placement, frame.led_brightness, notices, writer);
    in_title.insert(in_title.end(), no_room.begin(), no_room.end());
    set_title(board_title(std::nullopt, in_title), body);
  }
  show_cursor(frame, shown_rows, writer);
  append_frame(body, out);
}

void Renderer::clear_terminal(std::string& out) {
  out += kClearTerminal;
  pen_.forget();
  cursor_.forget();
  shown_.reset();
  board_.forget();
  cursor_shape_.reset();
}

void Renderer::draw_cells(const pelimora::CellGrid& cells, int rows, TerminalWriter& writer) {
  for (int row = 1; row <= rows; ++row) draw_row(cells, row, writer);
  shown_ = cells;
}

void Renderer::draw_row(const pelimora::CellGrid& cells, int row, TerminalWriter& writer) {
  const auto& line = cells[static_cast<std::size_t>(row - 1)];
  const auto unchanged = [&](int column) {
    const auto index = static_cast<std::size_t>(column - 1);
    return shown_ && looks_same(line[index], (*shown_)[static_cast<std::size_t>(row - 1)][index]);
  };
  const auto cheap_gap = [&](int from, int to) {
    if (to - from > kLongestRewrittenGap) return false;
    for (int column = from; column < to; ++column) {
      if (!draws_as_one_byte(line[static_cast<std::size_t>(column - 1)], writer.pen)) return false;
    }
    return true;
  };
  for (int column = 1; column <= kScreenColumns; ++column) {
    if (unchanged(column)) continue;
    if (const auto at = writer.cursor.column_on(row);
        at && *at < column && cheap_gap(*at, column)) {
      for (int gap = *at; gap < column; ++gap) {
        draw_cell(line[static_cast<std::size_t>(gap - 1)], writer);
      }
    }
    writer.cursor.move_to(row, column, writer.out);
    draw_cell(line[static_cast<std::size_t>(column - 1)], writer);
  }
}

void Renderer::show_cursor(const Frame& frame, int rows, TerminalWriter& writer) {
  if (frame.cursor == pelimora::CursorShape::Hidden) {
    if (cursor_shape_ != pelimora::CursorShape::Hidden) writer.out += kHideCursor;
    cursor_shape_ = pelimora::CursorShape::Hidden;
    return;
  }
  writer.cursor.move_to(std::clamp(frame.cursor_row, 1, rows),
                        std::clamp(frame.cursor_column, 1, kScreenColumns), writer.out);
  if (cursor_shape_ == frame.cursor) return;
  writer.out += frame.cursor == pelimora::CursorShape::Insert ? kBlockCursor : kUnderlineCursor;
  if (cursor_shape_.value_or(pelimora::CursorShape::Hidden) == pelimora::CursorShape::Hidden) {
    writer.out += kShowCursor;
  }
  cursor_shape_ = frame.cursor;
}

void Renderer::set_title(std::string title, std::string& out) {
  if (title_ == title) return;
  out += "\x1b]2;";
  out += title;
  out += '\a';
  title_ = std::move(title);
}

}  // namespace pelimora::terminal
