#include "viewer.h"

#include <string_view>

#include "commands.h"

namespace {
constexpr std::string_view kNoticeText = "QORDANMAN  -  Reference Manual of QORDAN V1.10, FileExpress to dBASE";
static_assert(kNoticeText.size() <= 74);

// Three NULs, the notice centred in 74 cells, three NULs.
constexpr std::array<std::uint8_t, kScreenCols> make_notice() {
  std::array<std::uint8_t, kScreenCols> line{};
  std::size_t lead = 3 + (74 - kNoticeText.size()) / 2;
  for (std::size_t k = 3; k < 77; ++k) line[k] = ' ';
  for (std::size_t k = 0; k < kNoticeText.size(); ++k)
    line[lead + k] = static_cast<std::uint8_t>(kNoticeText[k]);
  return line;
}

constexpr std::string_view kStatusTemplate =
    "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B"
    ",PgUp,PgDn,Home,End,Row=0000,Col=000 ";
static_assert(kStatusTemplate.size() == kScreenCols);
constexpr int kRowDigits = 67;  // four digits, columns 67 to 70
constexpr int kColDigits = 76;  // three digits, columns 76 to 78

constexpr Rect kWindow{kWindowTop, 0, kWindowBottom, kScreenCols - 1};

bool is_hex(int b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}
int hex_value(int b) {
  if (b <= '9') return b - '0';
  return (b | 0x20) - 'a' + 10;
}

int entry_count(const Viewer& v) { return v.doc.entry_count; }

// Draws a document line on a row as the window does: the first (column offset) stored bytes
// are skipped, markup included and without effect; a line that ends within them stays blank.
void draw_document_line(Viewer& v, int row, int line) {
  int pos = line_start(v.doc, line);
  for (int k = 0; k < v.state.column_offset; ++k, ++pos) {
    if (line_byte(v.doc, pos) == kEndOfLine) return;
  }
  draw_line(v, row, pos);
}

// Keeps the window inside the document after PgUp, PgDn and End.
void clamp(Viewer& v) {
  int& top = v.state.top_line;
  if (top < 0 || entry_count(v) <= 23) {
    top = 0;
  } else if (top > entry_count(v) - 24) {
    top = entry_count(v) - 24;
  }
}

Ending column_left(Viewer& v, char) {
  v.state.column_offset = v.state.column_offset < 20 ? 0 : v.state.column_offset - 20;
  return Ending::FullRedraw;
}
Ending column_right(Viewer& v, char) {
  int offset = v.state.column_offset + 20;
  v.state.column_offset = offset > kMaxColumnOffset ? kMaxColumnOffset : offset;
  return Ending::FullRedraw;
}
Ending home(Viewer& v, char) {
  v.state.top_line = 0;
  v.state.column_offset = 0;
  set_starting_colour(v);
  return Ending::FullRedraw;
}
Ending end(Viewer& v, char) {
  v.state.column_offset = 0;
  v.state.top_line = entry_count(v) - 24;
  clamp(v);
  return Ending::FullRedraw;
}
Ending quit(Viewer&, char) { return Ending::Quit; }
Ending page_up(Viewer& v, char) {
  if (v.state.top_line == 0) return Ending::KeyWait;
  v.state.top_line -= 22;
  clamp(v);
  return Ending::FullRedraw;
}
Ending page_down(Viewer& v, char) {
  v.state.top_line += 22;
  clamp(v);
  return Ending::FullRedraw;
}
// One line forward: the window's cells move up by the screen's scroll and only the new bottom
// row is drawn.
Ending line_down(Viewer& v, char) {
  if (entry_count(v) <= 23 || v.state.top_line >= entry_count(v) - 24) return Ending::StatusRedraw;
  ++v.state.top_line;
  v.screen.scroll(kWindow, 1, v.state.colour);
  draw_document_line(v, kWindowBottom, v.state.top_line + 22);
  return Ending::StatusRedraw;
}
Ending line_up(Viewer& v, char) {
  if (v.state.top_line == 0) return Ending::KeyWait;
  --v.state.top_line;
  v.screen.scroll(kWindow, -1, v.state.colour);
  draw_document_line(v, kWindowTop, v.state.top_line);
  return Ending::StatusRedraw;
}
Ending write_out_key(Viewer& v, char) { return write_out(v); }
Ending find_key(Viewer& v, char) { return find(v); }
Ending continue_key(Viewer& v, char) { return continue_find(v); }
Ending go_to_line_key(Viewer& v, char) { return go_to_line(v); }
Ending bookmark_key(Viewer& v, char digit) { return go_to_bookmark(v, digit); }

// The main loop's keys, by scan code alone: letters act in either case and with Ctrl or Alt.
struct KeyCommand {
  std::uint8_t scan;
  Ending (*run)(Viewer&, char);
  char arg;
};
constexpr KeyCommand kKeyTable[] = {
    {scan::kLeft, column_left, 0},     {scan::kRight, column_right, 0},
    {scan::kHome, home, 0},            {scan::kEnd, end, 0},
    {scan::kEsc, quit, 0},             {scan::kPgUp, page_up, 0},
    {scan::kPgDn, page_down, 0},       {scan::kDown, line_down, 0},
    {scan::kUp, line_up, 0},           {scan::kT, write_out_key, 0},
    {scan::kF, find_key, 0},           {scan::kC, continue_key, 0},
    {scan::kN, go_to_line_key, 0},     {0x3B, bookmark_key, '1'},
    {0x3C, bookmark_key, '2'},         {0x3D, bookmark_key, '3'},
    {0x3E, bookmark_key, '4'},         {0x3F, bookmark_key, '5'},
    {0x40, bookmark_key, '6'},         {0x41, bookmark_key, '7'},
    {0x42, bookmark_key, '8'},         {0x43, bookmark_key, '9'},
    {scan::kF10, bookmark_key, '0'},
};

const KeyCommand* command_for(std::uint8_t scan_code) {
  for (const KeyCommand& k : kKeyTable) {
    if (k.scan == scan_code) return &k;
  }
  return nullptr;
}

void put_digits(std::array<std::uint8_t, kScreenCols>& line, int at, int digits, int value) {
  for (int k = digits - 1; k >= 0; --k, value /= 10)
    line[at + k] = static_cast<std::uint8_t>('0' + value % 10);
}
}  // namespace

const std::array<std::uint8_t, kScreenCols> kNoticeLine = make_notice();

std::array<std::uint8_t, kScreenCols> status_line(int top_line, int column_offset) {
  std::array<std::uint8_t, kScreenCols> line{};
  for (int k = 0; k < kScreenCols; ++k) line[k] = static_cast<std::uint8_t>(kStatusTemplate[k]);
  // Only the last four and three digits show.
  put_digits(line, kRowDigits, 4, (top_line + 1) % 10000);
  put_digits(line, kColDigits, 3, (column_offset + 1) % 1000);
  return line;
}

int last_line(const Viewer& v) { return line_count(v.doc) - 1; }

void clear_window_and_notice(Viewer& v) {
  v.screen.scroll(kWindow, 0, v.state.colour);
  for (int k = 0; k < kScreenCols; ++k) v.screen.put(0, k, kNoticeLine[k], kNoticeAttr);
}

void draw_window(Viewer& v) {
  for (int row = kWindowTop; row <= kWindowBottom; ++row) {
    int line = v.state.top_line + row - kWindowTop;
    if (line > last_line(v)) break;
    draw_document_line(v, row, line);
  }
}

void draw_status(Viewer& v) {
  std::array<std::uint8_t, kScreenCols> line = status_line(v.state.top_line, v.state.column_offset);
  for (int k = 0; k < kScreenCols; ++k) v.screen.put(kStatusRow, k, line[k], kNoticeAttr);
  v.screen.set_cursor(kStatusRow, kScreenCols - 1);
}

bool wait_key(Viewer& v, Key& key) {
  v.screen.present();
  if (!v.keys.read(key)) {
    v.keyboard_closed = true;
    return false;
  }
  return true;
}

void set_starting_colour(Viewer& v) {
  int b0 = line_byte(v.doc, 0), b1 = line_byte(v.doc, 1), b2 = line_byte(v.doc, 2);
  if (b0 == '~' && is_hex(b1) && is_hex(b2))
    v.state.colour = static_cast<std::uint8_t>(hex_value(b1) << 4 | hex_value(b2));
}

void draw_line(Viewer& v, int row, int pos) {
  int col = 0;
  while (col < kScreenCols) {
    int b = line_byte(v.doc, pos);
    if (b == kEndOfLine) return;
    if (b != '~') {
      v.screen.put(row, col++, static_cast<std::uint8_t>(b), v.state.colour);
      ++pos;
      continue;
    }
    int next = line_byte(v.doc, pos + 1);
    if (is_hex(next)) {
      int second = line_byte(v.doc, pos + 2);
      if (is_hex(second)) {  // colour code: stays in force until the next one
        v.state.colour = static_cast<std::uint8_t>(hex_value(next) << 4 | hex_value(second));
        pos += 3;
      } else {  // a lone digit: the tilde vanishes, the digit is drawn as it is
        pos += 1;
      }
    } else if (next == '~') {
      v.screen.put(row, col++, '~', v.state.colour);
      pos += 2;
    } else if (next == '#') {  // bookmark: tilde, '#' and its digit take no cell
      if (line_byte(v.doc, pos + 2) == kEndOfLine) return;
      pos += 3;
    } else {  // any other character: the tilde shows and the character is read as usual
      v.screen.put(row, col++, '~', v.state.colour);
      pos += 1;
    }
  }
}

void write_console(Screen& screen, const char* text) {
  int row = screen.cursor_row(), col = screen.cursor_col();
  for (; *text != '\0'; ++text) {
    if (*text == '\r') {
      col = 0;
    } else if (*text == '\n') {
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

int run_viewer(Viewer& v) {
  v.state.top_line = 0;
  set_starting_colour(v);
  Ending ending = Ending::FullRedraw;
  for (;;) {
    if (ending == Ending::FullRedraw) {
      clear_window_and_notice(v);
      draw_window(v);
    }
    if (ending != Ending::KeyWait) draw_status(v);
    const KeyCommand* command = nullptr;
    while (command == nullptr) {  // keys outside the table are dropped; nothing is redrawn
      Key key;
      if (!wait_key(v, key)) return 1;
      command = command_for(key.scan);
    }
    ending = command->run(v, command->arg);
    if (v.keyboard_closed) return 1;
    if (ending == Ending::Quit) {
      // The notice and the window stay on the screen; only the status row is blanked.
      v.screen.scroll(Rect{kStatusRow, 0, kStatusRow, kScreenCols - 1}, 0, 0x07);
      v.screen.set_cursor(kWindowBottom, 0);
      v.screen.present();
      return 0;
    }
  }
}
