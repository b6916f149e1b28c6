#include "terminal.h"

#include "key_decoding.h"
#include "signals.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// term.h defines macros named after terminfo capabilities; keep them out of the code below.
#undef lines
#undef columns
#undef scroll  // curses macro; Terminal::scroll is ours

namespace {

// CP437 byte to Unicode, with the PC glyphs for 0x01-0x1F and 0x7F; NUL shows blank.
constexpr wchar_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Without UTF-8: the acs_map letter of each CP437 line-drawing or shade byte from 0xB0 to 0xDB.
constexpr char kLineDrawing[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0";
static_assert(sizeof kLineDrawing - 1 == 0xDC - 0xB0);

// The ASCII (or alternate character set) form of a CP437 byte.
chtype fallback_glyph(std::uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return b;
  switch (b) {
    case 0x00: case 0xFF: return ' ';
    case 0x18: return '^';
    case 0x19: return 'v';
    case 0x1A: return '>';
    case 0x1B: return '<';
    default: break;
  }
  if (b >= 0xB0 && b <= 0xDB) return NCURSES_ACS(kLineDrawing[b - 0xB0]);
  return '?';
}

// PC colour numbers (blue 1, red 4) to curses' (red 1, blue 4).
constexpr short kCgaToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Colours { None, Eight, Sixteen };
Colours g_colours = Colours::None;

// 16 colours: one pair per attribute (attribute 0 gets pair 256, pair 0 being the terminal's
// default look); the blink bit gives a bright background. 8 colours: one pair per colour
// combination, a bright foreground is bold and the blink bit blinks. Terminals with 64 pairs
// lack one combination; grey on grey falls back to black on grey, which blanks look the same in.
void set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  use_default_colors();  // without it endwin() resets colours and clears the last row
  if (COLORS >= 16 && COLOR_PAIRS > 256) {
    g_colours = Colours::Sixteen;
    for (int a = 0; a < 256; ++a) {
      int fg = kCgaToCurses[a & 7] + ((a & 0x08) ? 8 : 0);
      int bg = kCgaToCurses[(a >> 4) & 7] + ((a & 0x80) ? 8 : 0);
      init_extended_pair(a == 0 ? 256 : a, fg, bg);
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    g_colours = Colours::Eight;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + fg + 1;
        if (pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), kCgaToCurses[fg], kCgaToCurses[bg]);
      }
    }
  }
}

void style_of(std::uint8_t a, attr_t* attrs, int* pair) {
  *attrs = A_NORMAL;
  *pair = 0;
  switch (g_colours) {
    case Colours::Sixteen:
      *pair = a == 0 ? 256 : a;
      break;
    case Colours::Eight:
      *pair = ((a >> 4) & 7) * 8 + (a & 7) + 1;
      if (*pair >= COLOR_PAIRS) *pair = ((a >> 4) & 7) * 8 + 1;
      if (a & 0x08) *attrs |= A_BOLD;
      if (a & 0x80) *attrs |= A_BLINK;
      break;
    case Colours::None:
      if (a & 0x70) *attrs |= A_REVERSE;
      if (a & 0x08) *attrs |= A_BOLD;
      break;
  }
}

// Makes the window's background a blank in the colours of a PC attribute (-1: the terminal's
// default). Only the colour pair is taken: curses adds the background's attributes to every
// character written, and bold or blink must not spread that way. Without colours it stays
// plain.
void fill_background(int attr) {
  attr_t attrs = A_NORMAL;
  int pair = 0;
  if (attr >= 0 && g_colours != Colours::None) style_of(static_cast<std::uint8_t>(attr), &attrs, &pair);
  wchar_t blank[2] = {L' ', 0};
  cchar_t cc;
  setcchar(&cc, blank, A_NORMAL, 0, &pair);
  wbkgrndset(stdscr, &cc);
}

// Standard input is still a terminal that has not hung up.
bool terminal_present() {
  termios modes;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return tcgetattr(STDIN_FILENO, &modes) == 0 && poll(&input, 1, 0) >= 0 &&
         (input.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool capability_present(const char* name) {
  char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

// Sends a terminfo string capability the terminal has, if it has it.
void send_capability(const char* name) {
  char* s = tigetstr(name);
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) putp(s);
}

// ESCDELAY in milliseconds when the user set it, else 25: a lone Esc acts at once.
int esc_delay_from_environment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr) return 25;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  return (end != text && ms >= 0 && ms <= 10000) ? static_cast<int>(ms) : 25;
}

#ifdef QORDANMAN_END_OF_UPDATE_MARK
// Built into the test build only: an APC string (which terminals ignore) written each time
// the viewer has finished an update and waits for a key, so that a test driving it through a
// pseudo-terminal knows the picture is complete.
constexpr char kSyncMark[] = "\033_qordanman:idle\033\\";
#endif

}  // namespace

bool Terminal::open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  esc_delay_ms_ = esc_delay_from_environment();
  catch_ending_signals(STDIN_FILENO);

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* type = std::getenv("TERM");
    *error = std::string("cannot use the terminal type '") + (type ? type : "") + "'";
    return false;
  }
  set_term(screen_);
  if (!capability_present("cup")) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    *error = "the terminal cannot place the cursor";
    return false;
  }
  // Keep the last picture at exit: leave the alternate screen newterm() entered and blank the
  // strings that enter and leave it, so that neither this refresh nor endwin() switches.
  endwin();
  for (const char* name : {"smcup", "rmcup"}) {
    char* s = tigetstr(name);
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) s[0] = '\0';
  }
  refresh();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are decoded here, byte by byte, not by curses: it would give an unknown sequence as
  // an Esc and some typing. The keypad is still switched to application mode, so that its keys
  // can be told from the digits of the top row.
  keypad(stdscr, FALSE);
  send_capability("smkx");
  set_up_colours();
  return true;
}

void Terminal::close() {
  if (screen_ == nullptr) return;
  send_capability("rmkx");
  endwin();
  // endwin() leaves the cursor on the terminal's last row; put it back where the viewer left
  // it, so what the shell writes next lands there.
  if (char* cup = tigetstr("cup"); cup != nullptr && cup != reinterpret_cast<char*>(-1)) {
    putp(tiparm(cup, std::min(shadow_.cursor_row(), LINES - 1),
                std::min(shadow_.cursor_col(), COLS - 1)));
    std::fflush(stdout);
  }
  delscreen(screen_);
  screen_ = nullptr;
  end_by_ending_signal();
}

void Terminal::paint(int row, int col) {
  if (row >= LINES || col >= COLS) return;
  Cell c = shadow_.cell(row, col);
  attr_t attrs = A_NORMAL;
  int pair = 0;
  style_of(c.attr, &attrs, &pair);
  wchar_t text[2] = {0, 0};
  if (utf8_) {
    text[0] = kCp437[c.ch];
  } else {
    chtype glyph = fallback_glyph(c.ch);
    text[0] = static_cast<wchar_t>(glyph & A_CHARTEXT);
    attrs |= glyph & A_ATTRIBUTES;
  }
  cchar_t cc;
  setcchar(&cc, text, attrs, 0, &pair);
  mvwadd_wch(stdscr, row, col, &cc);
}

void Terminal::repaint_all() {
  fill_background(-1);  // beyond 80x25 the terminal keeps its own look
  werase(stdscr);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) paint(row, col);
  }
  present();
}

void Terminal::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  shadow_.put(row, col, ch, attr);
  if (screen_ != nullptr) paint(row, col);
}

void Terminal::scroll(Rect r, int lines, std::uint8_t fill) {
  shadow_.scroll(r, lines, fill);
  if (screen_ == nullptr) return;
  int height = r.bottom - r.top + 1;
  int first = r.top, last = std::min(r.bottom, LINES - 1);
  bool moves = lines != 0 && std::abs(lines) < height && r.left == 0 &&
               r.right == kScreenCols - 1 && last > first;
  if (moves) {
    // Move the rows with the terminal's own scroll; only the rows left behind are drawn.
    // Scrolling stays off outside, so a write to the region's last cell never scrolls it.
    // The fill attribute becomes the window's background: curses then sets its colours before
    // the terminal scrolls, the terminal clears the new row in them, and the row's blanks and
    // text need no colour change and no line erase afterwards.
    fill_background(fill);
    wsetscrreg(stdscr, first, last);
    scrollok(stdscr, TRUE);
    wscrl(stdscr, lines);
    scrollok(stdscr, FALSE);
    wsetscrreg(stdscr, 0, LINES - 1);
    if (lines > 0) {
      first = std::max(first, last - lines + 1);
    } else {
      last = std::min(last, first - lines - 1);
    }
  }
  for (int row = first; row <= last; ++row) {
    for (int col = r.left; col <= r.right; ++col) paint(row, col);
  }
}

void Terminal::present() {
  if (screen_ == nullptr) return;
  wmove(stdscr, std::min(shadow_.cursor_row(), LINES - 1), std::min(shadow_.cursor_col(), COLS - 1));
  wrefresh(stdscr);
}

bool Terminal::read(Key& key) {
  if (screen_ == nullptr) return false;
  mark_end_of_update();
  int errors_in_a_row = 0;
  for (;;) {
    if (!input_.empty()) {
      std::size_t used = decode_key(input_.data(), input_.size(), false, &key);
      if (used > 0) {
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(used));
        return true;
      }
    }
    if (ending_signal() != 0) return false;  // it came while drawing
    // A key's bytes come together; a sequence begun waits only the Esc delay for the rest.
    wtimeout(stdscr, input_.empty() ? -1 : esc_delay_ms_);
    int c = wgetch(stdscr);
    if (c == ERR) {
      if (ending_signal() != 0) return false;
      if (!input_.empty()) {  // nothing more came: the bytes so far are the key
        std::size_t used = decode_key(input_.data(), input_.size(), true, &key);
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(used));
        return true;
      }
      // The terminal is gone; or a signal curses handled itself. A run of errors with no key
      // between ends it all the same.
      if (!terminal_present() || ++errors_in_a_row > 16) return false;
      continue;
    }
    errors_in_a_row = 0;
    if (c == KEY_RESIZE) {
      repaint_all();
      mark_end_of_update();
      continue;
    }
    if (c >= 0 && c <= 0xFF) input_.push_back(static_cast<std::uint8_t>(c));
  }
}

void Terminal::mark_end_of_update() {
#ifdef QORDANMAN_END_OF_UPDATE_MARK
  std::fflush(stdout);
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kSyncMark, sizeof kSyncMark - 1);
#endif
}
