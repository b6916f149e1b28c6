/*
 * Carries out the viewer's moves by changing top_line or column_offset and returning how to go on.
 * Pages, Home, End and sideways moves leave the drawing to the returned full_redraw. Line moves
 * draw for themselves: they change top_line first, shift the window's cells, then draw the one row
 * exposed.
 */
#include "viewer/scrolling.h"

namespace {
// Keeps the window inside the document after PgUp, PgDn and End.
void keep_window_in_document(Viewer& v) {
  int& top = v.state.top_line;
  if (top < 0) {
    top = 0;
  } else if (top > last_top_line(v)) {
    top = last_top_line(v);
  }
}
}  // namespace

int last_top_line(const Viewer& v) {
  int top = line_count(v.doc) - v.layout.window_height();
  return top > 0 ? top : 0;
}

Ending column_left(Viewer& v) {
  int offset = v.state.column_offset - kColumnStep;
  v.state.column_offset = offset < 0 ? 0 : offset;
  return Ending::full_redraw;
}

Ending column_right(Viewer& v) {
  int offset = v.state.column_offset + kColumnStep;
  // From 1010 the step to 1030 is cut to 1020; an offset already beyond that also comes back to
  // 1020.
  v.state.column_offset = offset > kMaxColumnOffset ? kMaxColumnOffset : offset;
  return Ending::full_redraw;
}

Ending go_home(Viewer& v) {
  v.state.top_line = 0;
  v.state.column_offset = 0;
  set_starting_colour(v);
  return Ending::full_redraw;
}

Ending go_end(Viewer& v) {
  v.state.column_offset = 0;
  // Negative when the document is shorter than the window; the next call makes it 0.
  v.state.top_line = line_count(v.doc) - v.layout.window_height();
  keep_window_in_document(v);
  return Ending::full_redraw;
}

Ending page_up(Viewer& v) {
  if (v.state.top_line == 0) return Ending::key_wait;
  v.state.top_line -= v.layout.page_step();
  keep_window_in_document(v);
  return Ending::full_redraw;
}

Ending page_down(Viewer& v) {
  v.state.top_line += v.layout.page_step();
  keep_window_in_document(v);
  return Ending::full_redraw;
}

Ending line_down(Viewer& v) {
  if (v.state.top_line >= last_top_line(v)) return Ending::status_redraw;
  ++v.state.top_line;
  v.screen.scroll(window_rect(v), 1, v.state.colour);
  draw_document_line(v, v.layout.window_bottom, v.state.top_line + v.layout.window_height() - 1);
  return Ending::status_redraw;
}

Ending line_up(Viewer& v) {
  if (v.state.top_line == 0) return Ending::key_wait;
  --v.state.top_line;
  v.screen.scroll(window_rect(v), -1, v.state.colour);
  draw_document_line(v, kWindowTop, v.state.top_line);
  return Ending::status_redraw;
}
