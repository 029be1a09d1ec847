#pragma once
// The editor of one typed line: the keys of the line editor applied to the text, and the echo
// of the text on the screen, which follows the text when it wraps and scrolls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keyboard.hpp"
#include "console/screen.hpp"

namespace pelimora {

inline constexpr std::size_t kLongestLine = 255;

class LineEditor {
 public:
  // Starts an empty line at the cursor, in overwrite mode, holding the printer echo.
  explicit LineEditor(Screen& screen);
  // Hides the cursor and releases the printer echo, however the line ended.
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Applies one key. Returns true when the key ends the line; throws BreakRequested, with the
  // cursor after the text, for a break request.
  bool apply(const KeyEntry& key);

  // The finished line, sent to the printer echo.
  std::string finish();

 private:
  // A cursor place as the screen keeps it: column 81 is the pending wrap after a full row.
  struct Spot {
    int row;
    int column;
  };

  void type(std::uint8_t code);
  void write_blanks(std::size_t count);
  // Writes at the edit position, inserting or overwriting; beeps instead past the longest line.
  void write(std::string_view text);
  void erase(std::size_t from, std::size_t count);
  void set_insert(bool on);
  void beep();

  // Redraws the text from the index on, blanks the cells that held a longer text, and puts the
  // cursor at the edit position.
  void redraw(std::size_t from, std::size_t old_length);
  void place_cursor();
  void follow_scrolls();
  Spot cursor_spot() const;

  Screen& screen_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  // origins_[i]: where the cursor stood before character i was drawn; origins_[size] is where
  // the next character would go.
  std::array<Spot, kLongestLine + 1> origins_{};
  std::uint64_t scrolls_seen_;
};

}  // namespace pelimora
