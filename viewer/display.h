// The viewer's drawing layer: what the commands above it draw with. It holds the viewer's
// context (document, state, screen, keyboard, files) and the screen's layout, and draws the
// notice line, the window's document lines with their markup, and the status line; it writes
// console text and waits for a key. Nothing here knows a command or the key table.
//
// The layout follows the screen's height: on 25 rows or more it is the 80x25 screen (notice
// on row 0, the window on rows 1 to 23, the status line on row 24); on fewer the status line
// takes the last row and the window the rows between, so that the status line and the
// prompts stay in sight.
#pragma once

#include <array>
#include <cstdint>

#include "document.h"
#include "keyboard.h"
#include "output_files.h"
#include "screen.h"
#include "state.h"

inline constexpr std::uint8_t kNoticeAttr = 0x0F;
inline constexpr std::uint8_t kFieldAttr = 0x70;
inline constexpr std::uint8_t kPlainAttr = 0x07;
inline constexpr int kNoticeRow = 0;
inline constexpr int kWindowTop = 1;
inline constexpr int kWindowBottom = 23;  // on a screen of 25 rows or more
inline constexpr int kStatusRow = 24;     // on a screen of 25 rows or more
inline constexpr int kMaxColumnOffset = 1020;
inline constexpr int kColumnStep = 20;

struct Layout {
  int window_bottom = kWindowBottom;
  int status_row = kStatusRow;
  int window_height() const { return window_bottom - kWindowTop + 1; }
  // PgUp and PgDn keep one line of the old window in view.
  int page_step() const { return window_height() > 1 ? window_height() - 1 : 1; }
};

// The layout for a screen of this many rows. A window of at least one row.
Layout layout_for_rows(int rows);

struct Viewer {
  const ManualDocument& doc;
  ViewerState& state;
  Screen& screen;
  Keyboard& keys;
  OutputFiles& files;
  Layout layout = layout_for_rows(screen.rows());
  bool keyboard_closed = false;  // set when a key read fails; the run then ends
};

// How a command hands control back to the main loop.
enum class Ending { FullRedraw, StatusRedraw, KeyWait, Quit };

// The notice line and the status line, 80 bytes each, byte k for column k.
extern const std::array<std::uint8_t, kScreenCols> kNoticeLine;
std::array<std::uint8_t, kScreenCols> status_line(int top_line, int column_offset);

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

// Presents the picture and waits for a key. On Input::Resized the layout has been made anew
// for the screen's new height, and the caller draws everything again; on Input::Closed the
// keyboard is gone and keyboard_closed is set.
Input wait_key(Viewer& v, Key& key);
