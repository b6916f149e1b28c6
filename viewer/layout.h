// Layout: where the viewer's notice line, window and status line stand on a screen of a given
// height. The notice line is on row 0, the status line on the last row, and the window fills
// the rows between; so on 25 rows it is the 80x25 screen (the window on rows 1 to 23, the
// status line on row 24), on fewer the status line and the prompts stay in sight, and on more
// the window shows more of the manual. Below 3 rows the status line still takes the last row,
// over the window's one row (2 rows) or the notice line (1 row): the position and the prompts
// stay in sight, the manual does not.
#pragma once

inline constexpr int kNoticeRow = 0;
inline constexpr int kWindowTop = 1;
inline constexpr int kWindowBottom = 23;  // on a screen of 25 rows
inline constexpr int kStatusRow = 24;     // on a screen of 25 rows

struct Layout {
  int window_bottom = kWindowBottom;
  int status_row = kStatusRow;
  int window_height() const { return window_bottom - kWindowTop + 1; }
  // PgUp and PgDn keep one line of the old window in view.
  int page_step() const { return window_height() > 1 ? window_height() - 1 : 1; }
};

// The layout for a screen of this many rows. A window of at least one row, on row 1.
Layout layout_for_rows(int rows);
