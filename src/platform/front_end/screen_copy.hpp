#pragma once
// The screen as a front end last received it: the core's view is valid only until its next
// call, so the cells are copied, and a view that changes nothing is told apart.

#include "console/platform.hpp"

namespace pelimora::front_end {

class ScreenCopy {
 public:
  ScreenCopy() { view_.cells = &cells_; }
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  // Takes the view; false when it shows nothing new (the first view always does).
  bool take(const ScreenView& view) {
    if (view.cells == nullptr) return false;
    const bool cells_differ = !received_ || *view.cells != cells_;
    const bool cursor_differs = view.cursor_row != view_.cursor_row ||
                                view.cursor_column != view_.cursor_column ||
                                view.cursor != view_.cursor;
    if (!cells_differ && !cursor_differs) return false;
    if (cells_differ) cells_ = *view.cells;
    view_ = view;
    view_.cells = &cells_;
    received_ = true;
    cells_changed_ = cells_changed_ || cells_differ;
    return true;
  }

  // The last view, on the copy (blank cells before the first).
  const ScreenView& view() const { return view_; }
  const CellGrid& cells() const { return cells_; }
  bool received() const { return received_; }
  // True once after the cells changed.
  bool take_cells_changed() {
    const bool changed = cells_changed_;
    cells_changed_ = false;
    return changed;
  }

 private:
  CellGrid cells_{};
  ScreenView view_{};
  bool received_ = false;
  bool cells_changed_ = false;
};

}  // namespace pelimora::front_end
