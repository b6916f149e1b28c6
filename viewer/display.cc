/*
 * Turns the viewer's state into screen cells. A window is drawn from the top row down: each row's
 * document line is cut at the column offset, and the rest is taken apart step by step into glyphs
 * and colour changes. The drawing colour lives in the shared state and carries over from line to
 * line, so the order of drawing matters. Lines are drawn only as far as their text goes, which is
 * why the window has to be cleared before it is drawn anew. Nothing is presented until the wait
 * for a key.
 */
#include "viewer/display.h"

#include <algorithm>
#include <string_view>

#include "version.h"
#include "viewer/markup.h"

namespace {
constexpr std::string_view kNoticeText =
    "QORDANMAN  -  Reference Manual of QORDAN V" QORDAN_VERSION ", FileExpress to dBASE";
constexpr std::size_t kNoticeMargin = 3;  // NULs on either side of the notice's 74 cells
constexpr std::size_t kNoticeWidth = kScreenCols - 2 * kNoticeMargin;
// The centring below subtracts the text's size from the width in unsigned arithmetic, so a longer
// text would wrap around; this stops the build instead.
static_assert(kNoticeText.size() <= kNoticeWidth);

// Three NULs, the notice centred in 74 cells, three NULs.
constexpr std::array<std::uint8_t, kScreenCols> make_notice() {
  std::array<std::uint8_t, kScreenCols> line{};
  // An odd blank goes to the right: a text of 71 bytes leaves 3 blanks, 1 before it and 2 after.
  std::size_t lead = kNoticeMargin + (kNoticeWidth - kNoticeText.size()) / 2;
  for (std::size_t k = kNoticeMargin; k < kNoticeMargin + kNoticeWidth; ++k) line[k] = ' ';
  for (std::size_t k = 0; k < kNoticeText.size(); ++k)
    line[lead + k] = static_cast<std::uint8_t>(kNoticeText[k]);
  return line;
}

constexpr std::string_view kStatusTemplate =
    "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B"
    ",PgUp,PgDn,Home,End,Row=0000,Col=000 ";
// The fixed digit columns and the 80-byte copy in status_line rely on this exact length.
static_assert(kStatusTemplate.size() == kScreenCols);
constexpr int kPositionStart = 63;  // "Row=0000,Col=000", then a blank
constexpr int kPositionCells = kScreenCols - 1 - kPositionStart;
// The key list of the status line, item by item, as a narrow screen drops them from the end.
constexpr std::string_view kStatusKeyItems[] = {
    "Esc=Quit,", "T=Print,", "F=Find,", "C=Cont,", "Keys=\x18,\x19,\x1A,\x1B,",
    "PgUp,",     "PgDn,",    "Home,",   "End,"};
// Checks at compile time that the items, joined, are exactly the first 63 bytes of the template.
// The narrow status line counts item lengths but copies from the full line, so a mismatch would
// cut a key name in two.
constexpr bool key_items_make_the_key_list() {
  std::size_t at = 0;
  for (std::string_view item : kStatusKeyItems) {
    if (kStatusTemplate.substr(at, item.size()) != item) return false;
    at += item.size();
  }
  return at == kPositionStart;
}
static_assert(key_items_make_the_key_list());
constexpr int kRowDigits = 67;  // four digits, columns 67 to 70
constexpr int kColDigits = 76;  // three digits, columns 76 to 78

// Fills from the right with leading zeros and drops higher digits: 42 in four digits gives 0042.
// The value must not be negative.
void put_digits(std::array<std::uint8_t, kScreenCols>& line, int at, int digits, int value) {
  for (int k = digits - 1; k >= 0; --k, value /= 10)
    line[at + k] = static_cast<std::uint8_t>('0' + value % 10);
}
}  // namespace

// The extern declaration in the header gives this const array external linkage, so that other
// files can use it.
const std::array<std::uint8_t, kScreenCols> kNoticeLine = make_notice();

std::array<std::uint8_t, kScreenCols> status_line(int top_line, int column_offset) {
  std::array<std::uint8_t, kScreenCols> line{};
  for (int k = 0; k < kScreenCols; ++k) line[k] = static_cast<std::uint8_t>(kStatusTemplate[k]);
  // Only the last four and three digits show.
  put_digits(line, kRowDigits, 4, (top_line + 1) % 10000);
  // Counted from 1 on the screen: offset 20 shows as 021, and offset 999 as 000.
  put_digits(line, kColDigits, 3, (column_offset + 1) % 1000);
  return line;
}

std::array<std::uint8_t, kScreenCols> status_line_for_width(int top_line, int column_offset,
                                                            int width) {
  std::array<std::uint8_t, kScreenCols> full = status_line(top_line, column_offset);
  if (width >= kScreenCols) return full;
  std::array<std::uint8_t, kScreenCols> line;
  line.fill(' ');
  if (width <= kPositionCells) {
    std::copy_n(full.begin() + kPositionStart, std::max(width, 1), line.begin());
    return line;
  }
  // The keys that fit whole ahead of the position and its blank.
  const int room = width - kPositionCells - 1;
  // At width 40 the room is 40 - 16 - 1 = 23. "Esc=Quit," and "T=Print," take 17, and "F=Find,"
  // would make 24, so the list ends there and the position starts in column 23.
  int keys = 0;
  for (std::string_view item : kStatusKeyItems) {
    // Stops at the first item that does not fit, even if a shorter one follows, since the keys are
    // copied as one unbroken run.
    if (keys + static_cast<int>(item.size()) > room) break;
    keys += static_cast<int>(item.size());
  }
  std::copy_n(full.begin(), keys, line.begin());
  std::copy_n(full.begin() + kPositionStart, kPositionCells, line.begin() + room);
  return line;
}

// Gives -1 for an empty document, so draw_window then draws nothing.
int last_line(const Viewer& v) { return line_count(v.doc) - 1; }

Rect window_rect(const Viewer& v) {
  return Rect{kWindowTop, 0, v.layout.window_bottom, kScreenCols - 1};
}

void clear_window_and_notice(Viewer& v) {
  // A count of 0 clears the whole rectangle instead of moving it.
  v.screen.scroll(window_rect(v), 0, v.state.colour);
  for (int k = 0; k < kScreenCols; ++k) v.screen.put(kNoticeRow, k, kNoticeLine[k], kNoticeAttr);
}

void draw_window(Viewer& v) {
  for (int row = kWindowTop; row <= v.layout.window_bottom; ++row) {
    int line = v.state.top_line + row - kWindowTop;
    if (line > last_line(v)) break;
    draw_document_line(v, row, line);
  }
}

void draw_status(Viewer& v) {
  std::array<std::uint8_t, kScreenCols> line =
      status_line_for_width(v.state.top_line, v.state.column_offset, v.screen.cols());
  for (int k = 0; k < kScreenCols; ++k) v.screen.put(v.layout.status_row, k, line[k], kNoticeAttr);
  v.screen.set_cursor(v.layout.status_row, kScreenCols - 1);
}

// A colour step changes the shared state and so also colours the lines drawn later. Only glyphs
// advance the column; cells after the line's end keep what they had.
void draw_line(Viewer& v, int row, int pos) {
  int col = 0;
  while (col < kScreenCols) {
    MarkupStep step = markup_step(v.doc, pos);
    if (step.kind == MarkupStep::end) return;
    if (step.kind == MarkupStep::glyph) v.screen.put(row, col++, step.value, v.state.colour);
    if (step.kind == MarkupStep::colour) v.state.colour = step.value;
    pos = step.next;
  }
}

void draw_document_line(Viewer& v, int row, int line) {
  int pos = line_start(v.doc, line);
  // With offset 20 a line of 16 bytes ends the loop at its CR and draws nothing, so the skip never
  // runs into the next line.
  for (int k = 0; k < v.state.column_offset; ++k, ++pos) {
    if (line_byte(v.doc, pos) == kEndOfLine) return;
  }
  draw_line(v, row, pos);
}

void set_starting_colour(Viewer& v) {
  // Looks at the start of the whole text, not at the top line.
  MarkupStep first = markup_step(v.doc, 0);
  if (first.kind == MarkupStep::colour) v.state.colour = first.value;
}

void write_console(Screen& screen, const char* text) {
  int row = screen.cursor_row(), col = screen.cursor_col();
  for (; *text != '\0'; ++text) {
    if (*text == '\r') {
      col = 0;
    } else if (*text == '\n') {
      // On the last row a line feed stays where it is: nothing scrolls, and later text overwrites
      // that row.
      if (row < kScreenRows - 1) ++row;
    } else {
      screen.put(row, col, static_cast<std::uint8_t>(*text), screen.cell(row, col).attr);
      if (++col == kScreenCols) {
        col = 0;
        if (row < kScreenRows - 1) ++row;
      }
    }
  }
  screen.set_cursor(row, col);
}

Input wait_key(Viewer& v, Key& key) {
  // Must come before the read, which waits; otherwise the user would be looking at the previous
  // picture.
  v.screen.present();
  Input input = v.keys.read(key);
  if (input == Input::closed) v.keyboard_closed = true;
  if (input == Input::resized) v.layout = layout_for_rows(v.screen.rows());
  return input;
}
