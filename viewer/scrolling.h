// The main loop's moves: sideways by 20 columns, Home, End, a page and a line either way.
// Each changes the top line or the column offset, keeps the window inside the document, and
// says how the main loop goes on. One line's move shifts the window's cells with the screen's
// scroll and draws only the line that comes into view.
#pragma once

#include "viewer/display.h"

inline constexpr int kMaxColumnOffset = 1020;
inline constexpr int kColumnStep = 20;

Ending column_left(Viewer& v);
Ending column_right(Viewer& v);
Ending go_home(Viewer& v);
Ending go_end(Viewer& v);
Ending page_up(Viewer& v);
Ending page_down(Viewer& v);
Ending line_down(Viewer& v);
Ending line_up(Viewer& v);

// The top line at which the last line stands on the window's bottom row; 0 for a document
// that fits the window.
int last_top_line(const Viewer& v);
