/*
 * Edits one typed line and keeps its echo on the screen in step with it. A key becomes an action,
 * which may move the edit position or change the text through write and erase; both of those then
 * redraw from the first changed index. The redraw records where the cursor stood after each
 * character, and later cursor moves use these records instead of counting columns. Since drawing
 * can scroll the screen, follow_scrolls must bring the records up to date before they are read.
 * Console::read_line feeds keys until one ends the line, then takes the text from finish.
 */
#include "console/line_editor.hpp"

#include <algorithm>
#include <string_view>

#include "console/console.hpp"
#include "console/key_codes.hpp"
#include "console/stops.hpp"

namespace pelimora {
namespace {

constexpr int kScrollingRows = 24;
constexpr std::size_t kTabStop = 8;
constexpr std::uint8_t kBell = 7;

enum class Action : std::uint8_t {
  Type,
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Clear,
  Tab,
  ToggleInsert,
  ToggleLegend,
  Break,
  EndInsert,  // Ctrl+J: does nothing else
  Ignore,
  Beep,
};

// Character keys, with the Ctrl-letter codes that stand for the editing keys.
Action character_action(std::uint8_t code) {
  switch (code) {
    case 2:  // Ctrl+B
      return Action::WordLeft;
    case 3:  // Ctrl+C
      return Action::Break;
    case 5:  // Ctrl+E
      return Action::DeleteToEnd;
    case 6:  // Ctrl+F
      return Action::WordRight;
    case 7:   // Ctrl+G
    case 12:  // Ctrl+L
      return Action::Beep;
    case 8:  // Backspace, Ctrl+H
      return Action::Backspace;
    case 9:  // Tab, Ctrl+I
      return Action::Tab;
    case 10:  // Ctrl+J
      return Action::EndInsert;
    case 11:  // Ctrl+K
      return Action::Home;
    case 13:  // Enter, Ctrl+M
      return Action::Enter;
    case 14:  // Ctrl+N
      return Action::End;
    case 18:  // Ctrl+R
      return Action::ToggleInsert;
    case 20:  // Ctrl+T
      return Action::ToggleLegend;
    case 21:  // Ctrl+U
    case 27:  // Escape
      return Action::Clear;
    case 28:  // Ctrl+backslash
      return Action::Right;
    case 29:  // Ctrl+]
      return Action::Left;
    // Codes without a case are text, control codes such as 30 included.
    default:
      return Action::Type;
  }
}

bool is_function_key(std::uint8_t code) {
  // F1..F10 alone and with Shift, Ctrl or Alt; F11 and F12 alone and with them.
  return (code >= bios::kF1 && code < bios::kF1 + 10) || (code >= 84 && code <= 113) ||
         (code >= bios::kF11 && code <= 140);
}

Action extended_action(std::uint8_t code) {
  switch (code) {
    case bios::kLeft:
      return Action::Left;
    case bios::kRight:
      return Action::Right;
    case bios::kHome:
      return Action::Home;
    case bios::kEnd:
      return Action::End;
    case bios::kCtrlLeft:
      return Action::WordLeft;
    case bios::kCtrlRight:
      return Action::WordRight;
    case bios::kCtrlEnd:
      return Action::DeleteToEnd;
    case bios::kDelete:
      return Action::Delete;
    case bios::kInsert:
      return Action::ToggleInsert;
    default:
      // Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+PgDn, Shift+Tab, the Alt combinations and every
      // other key without a character only beep.
      return is_function_key(code) ? Action::Ignore : Action::Beep;
  }
}

Action action_for(const KeyEntry& key) {
  switch (key.kind) {
    case KeyEntry::Kind::Character:
      return character_action(key.code);
    case KeyEntry::Kind::Extended:
      return extended_action(key.code);
    case KeyEntry::Kind::Break:
      return Action::Break;
  }
  return Action::Ignore;
}

// Moving and deleting to the end leave insert mode; Backspace, Del, Tab, Ins and Ctrl+T keep it.
bool ends_insert(Action action) {
  switch (action) {
    case Action::Enter:
    case Action::Left:
    case Action::Right:
    case Action::Home:
    case Action::End:
    case Action::WordLeft:
    case Action::WordRight:
    case Action::DeleteToEnd:
    case Action::Clear:
    case Action::EndInsert:
      return true;
    default:
      return false;
  }
}

bool is_word_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// Every origin starts at the cursor, so an empty line can already place it from origins_[0].
// Earlier scrolls must not shift these rows, hence the count taken here.
LineEditor::LineEditor(Screen& screen) : screen_(screen), scrolls_seen_(screen.scroll_count()) {
  origins_.fill(Spot{screen_.state().cursor_row, screen_.state().cursor_column});
  screen_.set_cursor_shape(CursorShape::Overwrite);
  screen_.hold_printer(true);
}

LineEditor::~LineEditor() {
  screen_.hold_printer(false);
  screen_.set_cursor_shape(CursorShape::Hidden);
}

bool LineEditor::apply(const KeyEntry& key) {
  const Action action = action_for(key);
  // Runs before the action, so Right at the end of the line writes its blank in overwrite mode.
  if (ends_insert(action)) set_insert(false);
  switch (action) {
    case Action::Type:
      type(key.code);
      break;
    case Action::Enter:
      return true;
    case Action::Backspace:
      // At the start of the line it deletes the character under the cursor instead.
      if (position_ > 0) --position_;
      erase(position_, 1);
      break;
    case Action::Delete:
      erase(position_, 1);
      break;
    case Action::Left:
      if (position_ > 0) --position_;
      place_cursor();
      break;
    case Action::Right:
      // Past the last character Right extends the text by a blank, and beeps once the line holds
      // 255 characters.
      if (position_ == line_.size()) {
        write_blanks(1);
      } else {
        ++position_;
        place_cursor();
      }
      break;
    case Action::Home:
      position_ = 0;
      place_cursor();
      break;
    case Action::End:
      position_ = line_.size();
      place_cursor();
      break;
    // Passes the separators first, then the word: in "AB, CD" it goes from the end to C, then to
    // A.
    case Action::WordLeft:
      while (position_ > 0 && !is_word_character(line_[position_ - 1])) --position_;
      while (position_ > 0 && is_word_character(line_[position_ - 1])) --position_;
      place_cursor();
      break;
    case Action::WordRight:
      while (position_ < line_.size() && is_word_character(line_[position_])) ++position_;
      while (position_ < line_.size() && !is_word_character(line_[position_])) ++position_;
      place_cursor();
      break;
    case Action::DeleteToEnd:
      erase(position_, line_.size());
      break;
    case Action::Clear:
      // position_ has to be 0 before the text is emptied, because redraw ends by placing the
      // cursor from it.
      position_ = 0;
      erase(0, line_.size());
      break;
    case Action::Tab:
      // Tab stops count from the start of the text, not from the screen's left edge: position 3
      // gives 5 blanks, position 8 gives 8.
      write_blanks(kTabStop - position_ % kTabStop);
      break;
    case Action::ToggleInsert:
      set_insert(!insert_);
      break;
    case Action::ToggleLegend:
      screen_.set_legend_shown(!screen_.legend_shown());
      break;
    case Action::Break: {
      follow_scrolls();
      const Spot end = origins_[line_.size()];
      screen_.move_cursor(end.row, end.column);
      throw BreakRequested{};
    }
    case Action::EndInsert:
    case Action::Ignore:
      break;
    case Action::Beep:
      beep();
      break;
  }
  return false;
}

std::string LineEditor::finish() {
  // Glyphs drawn during editing were held back from the printer, so it gets the final text once,
  // without the corrections.
  screen_.send_to_printer(line_);
  return line_;
}

void LineEditor::type(std::uint8_t code) {
  write(std::string(1, static_cast<char>(code)));
}

void LineEditor::write_blanks(std::size_t count) {
  write(std::string(count, ' '));
}

void LineEditor::write(std::string_view text) {
  const std::size_t old_length = line_.size();
  const std::size_t new_length =
      insert_ ? old_length + text.size() : std::max(old_length, position_ + text.size());
  // Refuses the text as a whole before anything changes: inserting 8 blanks into 250 characters
  // would give 258. The limit also keeps indexes into origins_ within its 256 entries.
  if (new_length > kLongestLine) {
    beep();
    return;
  }
  if (insert_) {
    line_.insert(position_, text);
  } else {
    // replace removes only what exists, so overwriting can run past the end: 6 blanks at position
    // 2 of "ABC" replace the C and leave 8 characters.
    line_.replace(position_, text.size(), text);
  }
  const std::size_t from = position_;
  position_ += text.size();
  redraw(from, old_length);
}

void LineEditor::erase(std::size_t from, std::size_t count) {
  const std::size_t old_length = line_.size();
  if (from < old_length) line_.erase(from, count);
  redraw(from, old_length);
}

void LineEditor::set_insert(bool on) {
  insert_ = on;
  screen_.set_cursor_shape(on ? CursorShape::Insert : CursorShape::Overwrite);
}

void LineEditor::beep() {
  screen_.put_char(kBell);
}

void LineEditor::redraw(std::size_t from, std::size_t old_length) {
  follow_scrolls();
  screen_.move_cursor(origins_[from].row, origins_[from].column);
  for (std::size_t i = from; i < line_.size(); ++i) {
    // draw_glyph, not put_char, gives each character exactly one cell; put_char would move the
    // cursor up for code 30.
    screen_.draw_glyph(static_cast<std::uint8_t>(line_[i]));
    follow_scrolls();
    origins_[i + 1] = Spot{screen_.state().cursor_row, screen_.state().cursor_column};
  }
  // Runs only when the text got shorter: cut from 5 characters to 3, it blanks the cells of
  // indexes 3 and 4. Origins beyond the new end stay stale until a later redraw rewrites them.
  for (std::size_t i = std::max(from, line_.size()); i < old_length; ++i) {
    screen_.draw_glyph(' ');
    follow_scrolls();
  }
  place_cursor();
}

void LineEditor::place_cursor() {
  follow_scrolls();
  const Spot spot = cursor_spot();
  screen_.move_cursor(spot.row, spot.column);
}

void LineEditor::follow_scrolls() {
  const std::uint64_t scrolls = screen_.scroll_count();
  const std::uint64_t count = scrolls - scrolls_seen_;
  scrolls_seen_ = scrolls;
  if (count == 0) return;
  // Row 25 lies outside the scrolling rows.
  const int shift = static_cast<int>(std::min<std::uint64_t>(count, kScrollingRows));
  // Stored rows move up with the text: after one scroll, row 24 becomes 23. Rows pushed off the
  // top stop at 1.
  for (Spot& spot : origins_) {
    if (spot.row <= kScrollingRows) spot.row = std::max(1, spot.row - shift);
  }
}

LineEditor::Spot LineEditor::cursor_spot() const {
  // The origin before a character can be column 81 of the row above. If character i wrapped to row
  // 6, origins_[i] is row 5, column 81, but origins_[i + 1] is row 6, column 2, which gives column
  // 1 of row 6.
  if (position_ == line_.size()) return origins_[position_];
  // On the character itself: one column left of where the cursor went after drawing it.
  const Spot after = origins_[position_ + 1];
  return Spot{after.row, after.column - 1};
}

std::string Console::read_line() {
  // A local object, so its destructor also restores the cursor and printer when a break request
  // leaves the loop as an exception.
  LineEditor editor(screen_);
  while (!editor.apply(next_line_key())) {
  }
  return editor.finish();
}

}  // namespace pelimora
