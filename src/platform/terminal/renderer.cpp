#include "platform/terminal/renderer.hpp"

#include <algorithm>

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
}

void Renderer::render(const Frame& frame, std::string& out) {
  if (rows_ < kScreenRows || columns_ < kScreenColumns) {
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
    body += "\x1b[Hpelimora needs a terminal of at least 80x25 (now ";
    append_decimal(columns_, body);
    body += 'x';
    append_decimal(rows_, body);
    body += ')';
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
  if (frame.cells != nullptr) draw_cells(*frame.cells, writer);

  const BoardPlacement placement = place_board(rows_, columns_);
  if (placement.where == BoardPlacement::Where::Title) {
    set_title(board_title(frame.led_brightness, frame.notices), body);
  } else {
    set_title(board_title(std::nullopt,
                          board_.draw(placement, frame.led_brightness, frame.notices, writer)),
              body);
  }
  show_cursor(frame, writer);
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

void Renderer::draw_cells(const pelimora::CellGrid& cells, TerminalWriter& writer) {
  for (int row = 1; row <= kScreenRows; ++row) draw_row(cells, row, writer);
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

void Renderer::show_cursor(const Frame& frame, TerminalWriter& writer) {
  if (frame.cursor == pelimora::CursorShape::Hidden) {
    if (cursor_shape_ != pelimora::CursorShape::Hidden) writer.out += kHideCursor;
    cursor_shape_ = pelimora::CursorShape::Hidden;
    return;
  }
  writer.cursor.move_to(std::clamp(frame.cursor_row, 1, kScreenRows),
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
