#pragma once
// Screens to render in tests: a grid with texts placed on it, and the frame that shows it.

#include <string_view>

#include "console/cp437.hpp"
#include "console/platform.hpp"
#include "platform/terminal/renderer.hpp"

namespace pelimora::terminal::testing {

struct TestScreen {
  pelimora::CellGrid cells;

  explicit TestScreen(std::uint8_t blank_attribute = 7) {
    for (auto& row : cells) row.fill(pelimora::Cell{32, blank_attribute});
  }
  // Code page 437 text at the 1-based row and column.
  void put(int row, int column, std::string_view text, std::uint8_t attribute) {
    for (const char byte : text) {
      at(row, column++) = pelimora::Cell{static_cast<std::uint8_t>(byte), attribute};
    }
  }
  pelimora::Cell& at(int row, int column) {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

  Frame frame(pelimora::CursorShape cursor = pelimora::CursorShape::Hidden, int cursor_row = 1,
              int cursor_column = 1) const {
    Frame result;
    result.cells = &cells;
    result.cursor = cursor;
    result.cursor_row = cursor_row;
    result.cursor_column = cursor_column;
    return result;
  }
};

// The menu as the program draws it, waiting for the choice after "Choix : ? ".
inline TestScreen menu_screen() {
  using namespace pelimora;
  TestScreen screen(14);
  screen.put(1, 76, " 888 ", 14);
  screen.put(2, 30, "M  E  N  U ", 14);
  screen.put(4, 19, "Module PELIMORA - port parallèle"_cp437, 14);
  screen.put(7, 10, "- 1 - TEST DE FONCTIONNEMENT", 14);
  screen.put(9, 10, "- 2 - NUMERATION BINAIRE", 10);
  screen.put(11, 10, "- 3 - COMPTAGE EN BINAIRE", 10);
  screen.put(13, 10, "- 4 - CHENILLARD", 12);
  screen.put(15, 10, "- 5 - CODAGE A.S.C.I.I.", 10);
  screen.put(17, 10, "- 6 - JEU", 12);
  screen.put(19, 10, "- 7 - FIN", 14);
  screen.put(21, 35, "Choix : ? ", 15);
  return screen;
}

}  // namespace pelimora::terminal::testing
