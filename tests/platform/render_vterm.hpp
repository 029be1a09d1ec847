#pragma once
// A terminal emulator (libvterm) that the renderer's output is fed into, to check what a user
// would see: the glyphs, their colours, the cursor and the title.

#include <vterm.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/front_end/utf8.hpp"

namespace pelimora::terminal::testing {

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns) : vt_(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    static constexpr VTermScreenCallbacks kCallbacks = {
        nullptr, nullptr, nullptr, &VirtualTerminal::on_property,
        nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }

  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt_.get(), rows, columns); }

  // The cell at the 1-based row and column.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell result{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &result);
    return result;
  }
  // The character shown at a cell; an erased cell shows a blank.
  char32_t glyph(int row, int column) const {
    const char32_t c = cell(row, column).chars[0];
    return c == 0 ? U' ' : c;
  }
  // The characters of columns column..column+length-1 of a row, as UTF-8.
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int k = 0; k < length; ++k) front_end::append_utf8(glyph(row, column + k), out);
    return out;
  }

  VTermPos cursor() const {  // 1-based
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &position);
    return {position.row + 1, position.col + 1};
  }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }
  const std::string& title() const { return title_; }

 private:
  static int on_property(VTermProp property, VTermValue* value, void* self) {
    auto& terminal = *static_cast<VirtualTerminal*>(self);
    switch (property) {
      case VTERM_PROP_CURSORVISIBLE:
        terminal.cursor_visible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        terminal.cursor_shape_ = value->number;
        break;
      case VTERM_PROP_TITLE:
        terminal.title_ = value->string;
        break;
      default:
        break;
    }
    return 1;
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  std::string title_;
};

}  // namespace pelimora::terminal::testing
