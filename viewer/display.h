// The viewer's drawing layer: what the commands above it draw with. It draws the notice line,
// the window's document lines with their markup, and the status line, in the screen's layout;
// it writes console text and waits for a key. Nothing here knows a command or the key table.
#pragma once

#include <array>
#include <cstdint>

#include "viewer/context.h"

inline constexpr std::uint8_t kNoticeAttr = 0x0F;
inline constexpr std::uint8_t kFieldAttr = 0x70;
inline constexpr std::uint8_t kPlainAttr = 0x07;

// The notice line and the status line, 80 bytes each, byte k for column k.
extern const std::array<std::uint8_t, kScreenCols> kNoticeLine;
std::array<std::uint8_t, kScreenCols> status_line(int top_line, int column_offset);
// The status line on a screen that shows `width` columns: below 80 the position (Row and Col)
// stays at the right end of what is seen, and the key list keeps the keys that fit before it,
// whole, from Esc on; on fewer than its 16 cells the position shows from its start. Blanks
// fill the rest.
std::array<std::uint8_t, kScreenCols> status_line_for_width(int top_line, int column_offset,
                                                            int width);

int last_line(const Viewer& v);  // line count - 1
Rect window_rect(const Viewer& v);

// Clears the window to blanks in the drawing colour and draws the notice line.
void clear_window_and_notice(Viewer& v);
// Draws the document lines from the top line on the window's rows.
void draw_window(Viewer& v);
// Draws the status line for the top line and column offset; the cursor then stands in its
// last column.
void draw_status(Viewer& v);
// Draws one stored line from pos on row, with the markup; at most 80 cells.
void draw_line(Viewer& v, int row, int pos);
// Draws a document line as the window does: the first (column offset) stored bytes are
// skipped, markup included and without effect; a line that ends within them stays blank.
void draw_document_line(Viewer& v, int row, int line);
// The drawing colour from the text's first bytes when they are a colour code; else unchanged.
void set_starting_colour(Viewer& v);

// Writes console text from the cursor: CR to column 0, LF one row down, other bytes keep the
// attribute of the cell they land on.
void write_console(Screen& screen, const char* text);

// Presents the picture and waits for a key. On Input::resized the layout has been made anew
// for the screen's new height, and the caller draws everything again; on Input::closed the
// keyboard is gone and keyboard_closed is set.
Input wait_key(Viewer& v, Key& key);
