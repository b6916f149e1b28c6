/*
 * Derives the status and window rows from screen height.
 */
#include "viewer/layout.h"

#include <algorithm>

Layout layout_for_rows(int rows) {
  Layout layout;
  // Zero or negative rows count as 1.
  layout.status_row = std::max(rows, 1) - 1;
  layout.window_bottom = std::max(layout.status_row - 1, kWindowTop);
  return layout;
}
