// The curses driver behind terminal.h: the only file that includes curses. Glyphs, colours,
// key decoding and signals are the pure or POSIX modules it calls.
#include "terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cp437.h"
#include "key_decoding.h"
#include "pc_colours.h"
#include "signals.h"

// term.h defines macros named after terminfo capabilities; keep them out of the code below.
#undef lines
#undef columns
#undef scroll  // curses macro; Terminal::scroll is ours

namespace {

// Standard input is still a terminal that has not hung up.
bool terminal_present() {
  termios modes;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return tcgetattr(STDIN_FILENO, &modes) == 0 && poll(&input, 1, 0) >= 0 &&
         (input.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

char* capability(const char* name) {
  char* s = tigetstr(name);
  return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? nullptr : s;
}

// Sends a terminfo string capability the terminal has, if it has it, at once: putp() goes
// through the C library's buffer, which curses' own output never flushes.
void send_capability(const char* name) {
  if (char* s = capability(name)) {
    putp(s);
    std::fflush(stdout);
  }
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
constexpr char kEndOfUpdateMark[] = "\033_qordanman:idle\033\\";
#endif

struct SignalsHeld {
  SignalsHeld() { hold_signals(); }
  ~SignalsHeld() { release(); }
  void release() {
    if (held) release_signals();
    held = false;
  }
  bool held = true;
};

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal() = default;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override { close(); }

  bool open(std::string* error);
  void close() override;

  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) override;
  Cell cell(int row, int col) const override { return shadow_.cell(row, col); }
  void scroll(Rect rect, int lines, std::uint8_t fill) override;
  void set_cursor(int row, int col) override { shadow_.set_cursor(row, col); }
  int cursor_row() const override { return shadow_.cursor_row(); }
  int cursor_col() const override { return shadow_.cursor_col(); }
  void present() override;
  int rows() const override { return shadow_.rows(); }
  int cols() const override { return std::clamp(COLS, 1, kScreenCols); }

  Input read(Key& key) override;

 private:
  void set_up_colours();
  void fill_background(int attr);
  void paint(int row, int col);
  void take_new_size();
  void decode_rest(Key& key);  // the key begun, with nothing more to come
  void mark_end_of_update();

  MemScreen shadow_;  // the picture as the viewer drew it
  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  ColourDepth depth_ = ColourDepth::None;
  int esc_delay_ms_ = 25;
  KeyDecoder decoder_;
  std::vector<std::uint8_t> input_;  // bytes read, not yet a whole key
  bool resize_pending_ = false;      // to report after the key that came before it
};

bool CursesTerminal::open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  esc_delay_ms_ = esc_delay_from_environment();
  catch_ending_signals(STDIN_FILENO);
  catch_window_changes();  // before curses, which then leaves the signal to us

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* type = std::getenv("TERM");
    *error = std::string("cannot use the terminal type '") + (type ? type : "") + "'";
    return false;
  }
  set_term(screen_);
  if (capability("cup") == nullptr) {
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
    if (char* s = capability(name)) s[0] = '\0';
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
  // After a stop curses takes the terminal back and repaints it; the keypad's mode is ours.
  write_on_continue(capability("smkx"));
  set_up_colours();
  shadow_.set_rows(LINES);
  return true;
}

void CursesTerminal::close() {
  if (screen_ == nullptr) return;
  write_on_continue(nullptr);
  send_capability("rmkx");
  endwin();
  // endwin() leaves the cursor on the terminal's last row; put it back where the viewer left
  // it, so what the shell writes next lands there.
  if (char* cup = capability("cup")) {
    putp(tiparm(cup, std::min(shadow_.cursor_row(), LINES - 1),
                std::min(shadow_.cursor_col(), COLS - 1)));
    std::fflush(stdout);
  }
  delscreen(screen_);
  screen_ = nullptr;
  end_by_ending_signal();
}

void CursesTerminal::set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  use_default_colors();  // without it endwin() resets colours and clears the last row
  depth_ = colour_depth(COLORS, COLOR_PAIRS);
  for (const PairColours& p : colour_pairs(depth_, COLOR_PAIRS)) {
    if (depth_ == ColourDepth::Sixteen) {
      init_extended_pair(p.pair, p.foreground, p.background);
    } else {
      init_pair(static_cast<short>(p.pair), static_cast<short>(p.foreground),
                static_cast<short>(p.background));
    }
  }
}

// Makes the window's background a blank in the colours of a PC attribute (-1: the terminal's
// default). Only the colour pair is taken: curses adds the background's attributes to every
// character written, and bold or blink must not spread that way.
void CursesTerminal::fill_background(int attr) {
  int pair = 0;
  if (attr >= 0 && depth_ != ColourDepth::None)
    pair = cell_style(static_cast<std::uint8_t>(attr), depth_, COLOR_PAIRS).pair;
  wchar_t blank[2] = {L' ', 0};
  cchar_t cc;
  setcchar(&cc, blank, A_NORMAL, 0, &pair);
  wbkgrndset(stdscr, &cc);
}

void CursesTerminal::paint(int row, int col) {
  if (row >= LINES || col >= COLS) return;
  Cell c = shadow_.cell(row, col);
  CellStyle style = cell_style(c.attr, depth_, COLOR_PAIRS);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  wchar_t text[2] = {0, 0};
  if (utf8_) {
    text[0] = static_cast<wchar_t>(cp437_unicode(c.ch));
  } else if (char letter = cp437_line_drawing(c.ch)) {
    chtype glyph = NCURSES_ACS(letter);
    text[0] = static_cast<wchar_t>(glyph & A_CHARTEXT);
    attrs |= glyph & A_ATTRIBUTES;
  } else {
    text[0] = static_cast<wchar_t>(cp437_ascii(c.ch));
  }
  cchar_t cc;
  int pair = style.pair;
  setcchar(&cc, text, attrs, 0, &pair);
  mvwadd_wch(stdscr, row, col, &cc);
}

// After a resize the viewer draws everything again for the new height; beyond its picture the
// terminal keeps its own look.
void CursesTerminal::take_new_size() {
  struct winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    resize_term(std::max<int>(size.ws_row, 1), std::max<int>(size.ws_col, 1));
    clearok(curscr, TRUE);  // what the terminal shows now is unknown
  }
  shadow_ = MemScreen();
  shadow_.set_rows(LINES);
  fill_background(-1);
  werase(stdscr);
}

void CursesTerminal::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  shadow_.put(row, col, ch, attr);
  if (screen_ != nullptr) paint(row, col);
}

void CursesTerminal::scroll(Rect r, int lines, std::uint8_t fill) {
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

void CursesTerminal::present() {
  if (screen_ == nullptr) return;
  wmove(stdscr, std::min(shadow_.cursor_row(), LINES - 1), std::min(shadow_.cursor_col(), COLS - 1));
  wrefresh(stdscr);
}

Input CursesTerminal::read(Key& key) {
  if (screen_ == nullptr) return Input::Closed;
  mark_end_of_update();
  int errors_in_a_row = 0;
  for (;;) {
    if (!input_.empty()) {
      Decoded d = decoder_.decode(input_.data(), input_.size(), false, &key);
      input_.erase(input_.begin(), input_.begin() + static_cast<long>(d.used));
      if (d.has_key) return Input::Key;
    }
    // Bytes of a key begun, or a string not ended: the rest waits only the Esc delay.
    const bool begun = !input_.empty() || decoder_.in_string();
    // The signals that end the wait are held back from the look at them to the wait itself.
    SignalsHeld held;
    if (ending_signal() != 0) return Input::Closed;  // it came while drawing
    if (took_window_change()) {
      if (begun) {  // the key begun before it comes first, as it stands
        decode_rest(key);
        resize_pending_ = true;
        return Input::Key;
      }
      take_new_size();
      return Input::Resized;
    }
    if (resize_pending_) {
      resize_pending_ = false;
      take_new_size();
      return Input::Resized;
    }
    // A key's bytes come together, and so do a report's.
    int ready = wait_readable(STDIN_FILENO, begun ? esc_delay_ms_ : -1);
    held.release();
    if (ready < 0) continue;  // a signal: the checks above say which
    if (ready == 0) {         // nothing more came: the bytes so far are the key
      decode_rest(key);
      return Input::Key;
    }
    wtimeout(stdscr, 0);
    int c = wgetch(stdscr);
    if (c == ERR) {
      // The terminal is gone (it reads as ready and gives nothing). A run of errors with no
      // key between ends it all the same.
      if (!terminal_present() || ++errors_in_a_row > 16) return Input::Closed;
      continue;
    }
    errors_in_a_row = 0;
    if (c >= 0 && c <= 0xFF) input_.push_back(static_cast<std::uint8_t>(c));
  }
}

void CursesTerminal::decode_rest(Key& key) {
  Decoded d = decoder_.decode(input_.data(), input_.size(), true, &key);
  input_.erase(input_.begin(), input_.begin() + static_cast<long>(d.used));
}

void CursesTerminal::mark_end_of_update() {
#ifdef QORDANMAN_END_OF_UPDATE_MARK
  // Written past the C library's buffer, as curses writes: what waits there is not out yet
  // for the program as shipped either.
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kEndOfUpdateMark, sizeof kEndOfUpdateMark - 1);
#endif
}

}  // namespace

std::unique_ptr<Terminal> open_terminal(std::string* error) {
  auto terminal = std::make_unique<CursesTerminal>();
  if (!terminal->open(error)) return nullptr;
  return terminal;
}

bool output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

std::string unusable_terminal_type() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return "TERM is not set";
  int found = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) {
    return std::string("the terminal type '") + type + "' is unknown";
  }
  const bool places_cursor = capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!places_cursor) return std::string("the terminal type '") + type + "' cannot place the cursor";
  return "";
}
