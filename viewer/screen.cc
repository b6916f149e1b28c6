/*
 * Keeps the picture as a grid of cells in memory and applies writes, scrolls and cursor moves to
 * it. Positions are held to the stored rows and 80 columns, not to the size shown, so cells out of
 * view still keep what is drawn. The grid needs its size from set_rows before anything else, which
 * the constructor sees to.
 */
#include "viewer/screen.h"

#include <algorithm>

bool MemScreen::holds(int row, int col) const {
  return row >= 0 && row < static_cast<int>(cells_.size()) && col >= 0 && col < kScreenCols;
}

void MemScreen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (holds(row, col)) cells_[row][col] = Cell{ch, attr};
}

Cell MemScreen::cell(int row, int col) const { return holds(row, col) ? cells_[row][col] : Cell{}; }

void MemScreen::scroll(Rect r, int lines, std::uint8_t fill) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, static_cast<int>(cells_.size()) - 1);
  r.right = std::min(r.right, kScreenCols - 1);
  if (r.top > r.bottom || r.left > r.right) return;
  int height = r.bottom - r.top + 1;
  if (lines >= height || -lines >= height) lines = 0;
  for (int k = 0; k < height; ++k) {
    // Walk away from the side the rows move towards, so no source row is overwritten first.
    int row = lines >= 0 ? r.top + k : r.bottom - k;
    // For rows 1 to 23 and lines = 1, row 1 takes row 2, while row 23 finds source 24 outside and
    // is blanked.
    int source = lines == 0 ? -1 : row + lines;
    for (int col = r.left; col <= r.right; ++col) {
      bool inside = lines != 0 && source >= r.top && source <= r.bottom;
      cells_[row][col] = inside ? cells_[source][col] : Cell{' ', fill};
    }
  }
}

void MemScreen::set_cursor(int row, int col) {
  cursor_row_ = std::clamp(row, 0, static_cast<int>(cells_.size()) - 1);
  cursor_col_ = std::clamp(col, 0, kScreenCols - 1);
}

void MemScreen::set_cols(int cols) { cols_ = std::clamp(cols, 1, kScreenCols); }

void MemScreen::set_rows(int rows) {
  rows_ = std::clamp(rows, 1, kMaxScreenRows);
  // Surviving rows keep their cells; a grid made smaller needs the cursor pulled back inside, as
  // below.
  cells_.resize(static_cast<std::size_t>(std::max(rows_, kScreenRows)));
  cursor_row_ = std::min(cursor_row_, static_cast<int>(cells_.size()) - 1);
}
