/*
 * Puts the status line last, treating heights below 3 as 3.
 */
#include "layout.h"

#include <algorithm>

Layout layout_for_rows(int rows) {
  Layout layout;
  layout.status_row = std::max(rows, kWindowTop + 2) - 1;
  layout.window_bottom = layout.status_row - 1;
  return layout;
}
