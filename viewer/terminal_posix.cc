// The curses driver behind terminal.h: the only file that includes curses. Glyphs, colours,
// key decoding and signals are the pure or POSIX modules it calls.
//
// curses sets the terminal up (its modes, the stop and continue, terminfo) and gives it back;
// the picture is written here, from a record of what the terminal shows: only the cells that
// changed, rows that moved by the terminal's own line insert and delete (or a scroll region),
// blanks by erasing where the terminal erases in the colours in force. Between updates the
// terminal is left in its own colours, so that what it clears or scrolls in on its own is in
// them, and beyond the picture's 80 columns it keeps its own look.
#include "viewer/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "viewer/cp437.h"
#include "viewer/key_decoding.h"
#include "viewer/pc_colours.h"
#include "viewer/signals.h"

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

// For the end-to-end tests and the benchmark, when the environment asks for it
// (QORDANMAN_MARK_UPDATES=1; nothing users need, so neither --help nor the manual names it):
// an APC string (which terminals ignore) written each time the viewer has finished an update
// and waits for a key, so that a program driving it through a pseudo-terminal knows the
// picture is complete.
constexpr char kEndOfUpdateMark[] = "\033_qordanman:idle\033\\";

bool marks_updates_by_environment() {
  const char* value = std::getenv("QORDANMAN_MARK_UPDATES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

struct SignalsHeld {
  SignalsHeld() { hold_signals(); }
  ~SignalsHeld() { release(); }
  void release() {
    if (held) release_signals();
    held = false;
  }
  bool held = true;
};

// What the terminal shows in a cell of the picture's columns: a PC cell, or a blank in the
// terminal's own colours, as a clear, an erase or a scroll in the terminal's colours leaves it.
constexpr std::int16_t kOwnColours = -1;
struct Shown {
  std::uint8_t ch = ' ';
  std::int16_t attr = kOwnColours;
};

// The terminal's look in force for what is written next.
struct Look {
  bool known = false;  // false: whatever someone else left; the next change starts afresh
  bool plain = true;   // the terminal's own colours, no attribute
  CellStyle style;
  int foreground = -1, background = -1;
};

// The terminfo strings the picture is drawn with; null where the terminal lacks one.
struct Capabilities {
  char *cup = nullptr, *clear = nullptr, *el = nullptr, *ech = nullptr, *cuf = nullptr,
       *hpa = nullptr, *vpa = nullptr;                                  // moves and erases
  char *il1 = nullptr, *dl1 = nullptr, *il = nullptr, *dl = nullptr, *csr = nullptr,
       *ind = nullptr, *ri = nullptr;                                   // rows that move
  char *sgr0 = nullptr, *op = nullptr, *setaf = nullptr, *setab = nullptr, *bold = nullptr,
       *blink = nullptr, *rev = nullptr, *smacs = nullptr, *rmacs = nullptr;  // looks
  bool back_colour_erase = false;  // bce: erases and scrolls fill in the look in force
  bool wraps_at_last_cell = false; // am without xenl: the last cell of the last row scrolls
  bool sgr0_resets_colours = false;
};

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal() = default;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override { close(); }

  bool open(std::string* error);
  void close() override;

  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) override {
    shadow_.put(row, col, ch, attr);
  }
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
  // A move of the picture's rows first..last by `lines` (up when positive), done by the
  // terminal's own scrolling at the next present.
  struct RowMove {
    int first, last, lines;
  };

  void set_up_colours();
  void load_capabilities();
  void take_new_size();
  void forget_what_is_shown();  // someone else drew: the next present starts from a clear
  void decode_rest(Key& key);  // the key begun, with nothing more to come
  void mark_end_of_update();

  // The drawing: what present() writes to bring the terminal from shown_ to shadow_.
  bool can_move_rows() const;
  void clear_terminal();
  void move_rows(const RowMove& m);
  void find_moved_rows();
  bool row_shows(int row, int shown_row) const;
  void update_row(int row, int width);
  void write_cell(int row, int col, const Cell& c);
  void erase_cells(int row, int col, int count, std::uint8_t attr, bool to_line_end);
  void go_to(int row, int col);
  void set_look(std::uint8_t attr);
  void set_plain_look();
  void reset_look();
  void set_alternate_set(bool on);
  // Appends a terminfo string, its padding ($<..>) done as the terminal needs it.
  void emit(const char* s);
  void flush_output();

  MemScreen shadow_;  // the picture as the viewer drew it
  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  ColourDepth depth_ = ColourDepth::none;
  std::vector<PairColours> pair_colours_;  // by pair number
  int esc_delay_ms_ = 25;
  bool marks_updates_ = false;  // the end-of-update mark after each update
  KeyDecoder decoder_;
  std::vector<std::uint8_t> input_;  // bytes read, not yet a whole key
  bool resize_pending_ = false;      // to report after the key that came before it

  Capabilities caps_;
  std::vector<std::array<Shown, kScreenCols>> shown_;  // the terminal's rows, as they stand
  bool shown_known_ = false;
  std::vector<RowMove> row_moves_;  // since the last present, in order
  Look look_;
  bool alternate_set_ = false;  // the line-drawing set is in force
  int at_row_ = -1, at_col_ = -1;  // the terminal's cursor; -1: not known
  std::string out_;
};

bool CursesTerminal::open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  esc_delay_ms_ = esc_delay_from_environment();
  marks_updates_ = marks_updates_by_environment();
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
  refresh();  // curses clears the screen: every cell in the terminal's own colours
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Keys are read and decoded here, byte by byte, not by curses: it would give an unknown
  // sequence as an Esc and some typing. The keypad is still switched to application mode, so
  // that its keys can be told from the digits of the top row.
  keypad(stdscr, FALSE);
  send_capability("smkx");
  // After a stop curses takes the terminal back and repaints it; the keypad's mode is ours,
  // and so is the picture.
  write_on_continue(capability("smkx"));
  note_stops();
  set_up_colours();
  load_capabilities();
  shadow_.set_rows(LINES);
  // curses draws nothing from here on: the picture is written by present(), which keeps its
  // own record of what the terminal shows, starting from the clear above.
  shown_.assign(static_cast<std::size_t>(LINES), {});
  shown_known_ = true;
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
    if (pair_colours_.size() <= static_cast<std::size_t>(p.pair))
      pair_colours_.resize(static_cast<std::size_t>(p.pair) + 1, PairColours{0, -1, -1});
    pair_colours_[static_cast<std::size_t>(p.pair)] = p;
  }
}

void CursesTerminal::load_capabilities() {
  Capabilities& c = caps_;
  c.cup = capability("cup");
  c.clear = capability("clear");
  c.el = capability("el");
  c.ech = capability("ech");
  c.cuf = capability("cuf");
  c.hpa = capability("hpa");
  c.vpa = capability("vpa");
  c.il1 = capability("il1");
  c.dl1 = capability("dl1");
  c.il = capability("il");
  c.dl = capability("dl");
  c.csr = capability("csr");
  c.ind = capability("ind");
  c.ri = capability("ri");
  c.sgr0 = capability("sgr0");
  c.op = capability("op");
  c.setaf = capability("setaf");
  c.setab = capability("setab");
  c.bold = capability("bold");
  c.blink = capability("blink");
  c.rev = capability("rev");
  c.smacs = capability("smacs");
  c.rmacs = capability("rmacs");
  c.back_colour_erase = tigetflag("bce") > 0;
  c.wraps_at_last_cell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  // SGR 0 ends the colours too; another terminal's sgr0 may leave them.
  c.sgr0_resets_colours = c.sgr0 != nullptr &&
                          (std::strstr(c.sgr0, "\033[m") || std::strstr(c.sgr0, "\033[0m"));
  if (c.setaf == nullptr || c.setab == nullptr) depth_ = ColourDepth::none;
}

// After a resize the viewer draws everything again for the new height; beyond its picture the
// terminal keeps its own look.
void CursesTerminal::take_new_size() {
  struct winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    resize_term(std::max<int>(size.ws_row, 1), std::max<int>(size.ws_col, 1));
  }
  shadow_ = MemScreen();
  shadow_.set_rows(LINES);
  forget_what_is_shown();
}

void CursesTerminal::forget_what_is_shown() {
  shown_known_ = false;
  row_moves_.clear();
  look_ = Look{};
  alternate_set_ = true;  // not known: ended before the next text
  at_row_ = at_col_ = -1;
}

std::string* g_emitting = nullptr;  // where tputs() puts what it writes
int append_to_output(int c) {
  g_emitting->push_back(static_cast<char>(c));
  return c;
}

void CursesTerminal::emit(const char* s) {
  if (s == nullptr) return;
  g_emitting = &out_;
  tputs(s, 1, append_to_output);
  g_emitting = nullptr;
}

bool CursesTerminal::can_move_rows() const {
  return (caps_.il1 != nullptr && caps_.dl1 != nullptr) ||
         (caps_.csr != nullptr && caps_.ind != nullptr && caps_.ri != nullptr);
}

void CursesTerminal::scroll(Rect r, int lines, std::uint8_t fill) {
  shadow_.scroll(r, lines, fill);
  if (screen_ == nullptr) return;
  const int height = r.bottom - r.top + 1;
  const int first = std::max(r.top, 0), last = std::min(r.bottom, LINES - 1);
  // Whole rows of the picture move by the terminal's own scrolling; the rows left behind are
  // drawn by present() like any other change.
  if (lines != 0 && std::abs(lines) < height && r.left == 0 && r.right == kScreenCols - 1 &&
      last > first && std::abs(lines) <= last - first && can_move_rows()) {
    row_moves_.push_back(RowMove{first, last, lines});
  }
}

void CursesTerminal::present() {
  if (screen_ == nullptr) return;
  out_.clear();
  if (!shown_known_) clear_terminal();
  for (const RowMove& m : row_moves_) move_rows(m);
  row_moves_.clear();
  find_moved_rows();
  const int rows = std::min(LINES, static_cast<int>(shown_.size()));
  const int width = std::min(COLS, kScreenCols);
  for (int row = 0; row < rows; ++row) update_row(row, width);
  go_to(std::min(shadow_.cursor_row(), LINES - 1), std::min(shadow_.cursor_col(), COLS - 1));
  // Between updates the terminal is in its own look, for whatever else writes to it (a stop
  // gives it to the shell).
  set_plain_look();
  set_alternate_set(false);
  flush_output();
}

void CursesTerminal::clear_terminal() {
  set_plain_look();
  if (caps_.clear != nullptr) {
    emit(caps_.clear);
  } else {
    emit(tiparm(caps_.cup, 0, 0));
    emit(capability("ed"));
  }
  shown_.assign(static_cast<std::size_t>(LINES), {});
  shown_known_ = true;
  at_row_ = at_col_ = 0;
}

// Moves rows first..last of the terminal, leaving blanks in the terminal's own colours where
// rows came from, as a clear leaves them: beyond the picture's 80 columns the terminal keeps
// its own look. Deleting and inserting lines moves the rows below the region too, so what one
// takes out the other puts back; a scroll region is the other way.
void CursesTerminal::move_rows(const RowMove& m) {
  set_plain_look();
  const int n = std::abs(m.lines);
  const bool up = m.lines > 0;
  const bool to_bottom = m.last == LINES - 1;
  if (caps_.il1 != nullptr && caps_.dl1 != nullptr) {
    const int take_at = up ? m.first : m.last - n + 1;
    const int put_at = up ? m.last - n + 1 : m.first;
    // n lines at once where the terminal has the count, else one at a time.
    auto lines_at = [&](int row, const char* by_count, const char* one) {
      go_to(row, 0);
      if (n > 1 && by_count != nullptr) {
        emit(tiparm(by_count, n));
      } else {
        for (int k = 0; k < n; ++k) emit(one);
      }
      at_col_ = 0;
    };
    // Lines pushed off the bottom need no delete; lines deleted at the region's foot when it
    // reaches the bottom came in there.
    if (!(to_bottom && !up)) lines_at(take_at, caps_.dl, caps_.dl1);
    if (!(to_bottom && up)) lines_at(put_at, caps_.il, caps_.il1);
  } else {
    emit(tiparm(caps_.csr, m.first, m.last));
    at_row_ = at_col_ = -1;  // the cursor's place after a change of region is not defined
    go_to(up ? m.last : m.first, 0);
    for (int k = 0; k < n; ++k) emit(up ? caps_.ind : caps_.ri);
    emit(tiparm(caps_.csr, 0, LINES - 1));
    at_row_ = at_col_ = -1;
  }
  std::vector<std::array<Shown, kScreenCols>> before(shown_.begin() + m.first,
                                                     shown_.begin() + m.last + 1);
  for (int row = m.first; row <= m.last; ++row) {
    const int source = row + m.lines;
    shown_[static_cast<std::size_t>(row)] =
        source >= m.first && source <= m.last ? before[static_cast<std::size_t>(source - m.first)]
                                              : std::array<Shown, kScreenCols>{};
  }
}

bool is_blank(const Cell& c) { return c.ch == ' ' || c.ch == 0; }
bool shows(const Shown& s, const Cell& c) {
  return s.attr == c.attr && (s.ch == c.ch || (is_blank(c) && (s.ch == ' ' || s.ch == 0)));
}

// Whether the terminal's row shown_row shows what the picture has on row.
bool CursesTerminal::row_shows(int row, int shown_row) const {
  const std::array<Shown, kScreenCols>& have = shown_[static_cast<std::size_t>(shown_row)];
  const int width = std::min(COLS, kScreenCols);
  for (int col = 0; col < width; ++col) {
    if (!shows(have[static_cast<std::size_t>(col)], shadow_.cell(row, col))) return false;
  }
  return true;
}

// A page that overlaps the one shown (PgDn near the end, a search hit a few lines on) is drawn
// by moving the rows the terminal already shows, as for one line, and writing only the rest:
// the rows that the terminal shows elsewhere vote for the distance, each by its text.
void CursesTerminal::find_moved_rows() {
  if (!can_move_rows()) return;
  const int rows = std::min(LINES, static_cast<int>(shown_.size()));
  const int width = std::min(COLS, kScreenCols);
  auto text_of = [&](int row) {
    int text = 0;
    for (int col = 0; col < width; ++col) text += is_blank(shadow_.cell(row, col)) ? 0 : 1;
    return text;
  };
  auto key_of_picture = [&](int row) {
    std::uint64_t h = 1469598103934665603ull;
    for (int col = 0; col < width; ++col) {
      Cell c = shadow_.cell(row, col);
      h = (h ^ (is_blank(c) ? ' ' : c.ch)) * 1099511628211ull;
      h = (h ^ c.attr) * 1099511628211ull;
    }
    return h;
  };
  auto key_of_shown = [&](int row) {
    std::uint64_t h = 1469598103934665603ull;
    for (int col = 0; col < width; ++col) {
      const Shown& s = shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      h = (h ^ (s.ch == 0 ? ' ' : s.ch)) * 1099511628211ull;
      h = (h ^ static_cast<std::uint64_t>(s.attr & 0x1FF)) * 1099511628211ull;
    }
    return h;
  };
  std::vector<std::pair<std::uint64_t, int>> shown_keys;
  for (int row = 0; row < rows; ++row) shown_keys.emplace_back(key_of_shown(row), row);
  std::sort(shown_keys.begin(), shown_keys.end());
  std::vector<std::pair<int, int>> votes;  // (distance, text)
  for (int row = 0; row < rows; ++row) {
    const int text = text_of(row);
    if (text == 0 || row_shows(row, row)) continue;
    const std::uint64_t key = key_of_picture(row);
    auto it = std::lower_bound(shown_keys.begin(), shown_keys.end(), std::make_pair(key, -1));
    for (; it != shown_keys.end() && it->first == key; ++it) {
      if (row_shows(row, it->second)) votes.emplace_back(it->second - row, text);
    }
  }
  if (votes.empty()) return;
  std::sort(votes.begin(), votes.end());
  int best = 0, best_text = 0;
  for (std::size_t k = 0; k < votes.size();) {
    int distance = votes[k].first, text = 0;
    for (; k < votes.size() && votes[k].first == distance; ++k) text += votes[k].second;
    if (text > best_text) {
      best = distance;
      best_text = text;
    }
  }
  // The rows between the first and the last that move, from where they are to where they go.
  int first = rows, last = -1;
  for (int row = 0; row < rows; ++row) {
    const int from = row + best;
    if (from < 0 || from >= rows || text_of(row) == 0 || row_shows(row, row)) continue;
    if (!row_shows(row, from)) continue;
    first = std::min({first, row, from});
    last = std::max({last, row, from});
  }
  if (last <= first || std::abs(best) > last - first) return;
  // Worth it when the text that moves outweighs what the move costs: the rows of the region
  // that were right where they stood are written again.
  int undone = 0;
  for (int row = first; row <= last; ++row) {
    if (row_shows(row, row)) undone += text_of(row);
  }
  if (best_text <= undone + 40) return;
  move_rows(RowMove{first, last, best});
}

// Writes the cells of the row that the terminal does not show yet. A stretch of a few unchanged
// cells between changes is written again (cheaper than a cursor move); blanks to the row's end
// or in a long run are erased in their colours when the terminal erases in the look in force.
void CursesTerminal::update_row(int row, int width) {
  std::array<Shown, kScreenCols>& have = shown_[static_cast<std::size_t>(row)];
  int last = width - 1;
  // The terminal's last cell, on a terminal that scrolls when it is written, stays as it is.
  if (caps_.wraps_at_last_cell && row == LINES - 1 && width == COLS) --last;
  auto changed = [&](int col) { return !shows(have[col], shadow_.cell(row, col)); };
  int last_change = last;
  while (last_change >= 0 && !changed(last_change)) --last_change;
  // An erase leaves blanks in the look in force only where the terminal erases so (bce);
  // without colours a blank that is no reverse video looks the same either way.
  auto can_erase = [this](std::uint8_t attr) {
    if (depth_ != ColourDepth::none) return caps_.back_colour_erase;
    return !cell_style(attr, depth_, 0).reverse;
  };
  int col = 0;
  while (col <= last_change) {
    if (!changed(col)) {
      int same = col;
      while (same <= last_change && !changed(same)) ++same;
      // Going on over them needs the cursor there and the cells in one look with the next.
      if (same - col > 4 || at_row_ != row || at_col_ != col) {
        col = same;
        continue;
      }
    }
    const Cell c = shadow_.cell(row, col);
    if (is_blank(c) && can_erase(c.attr)) {
      int run = col;
      while (run <= last && is_blank(shadow_.cell(row, run)) && shadow_.cell(row, run).attr == c.attr)
        ++run;
      const bool to_line_end = run > last && width == COLS && last == COLS - 1 && caps_.el;
      if (to_line_end || (run - col >= 8 && caps_.ech != nullptr)) {
        erase_cells(row, col, run - col, c.attr, to_line_end);
        col = run;
        continue;
      }
    }
    write_cell(row, col, c);
    ++col;
  }
}

void CursesTerminal::write_cell(int row, int col, const Cell& c) {
  go_to(row, col);
  char text[8] = {};
  bool alternate = false;
  if (utf8_) {
    char32_t u = cp437_unicode(c.ch);
    if (u < 0x80) {
      text[0] = static_cast<char>(u);
    } else if (u < 0x800) {
      text[0] = static_cast<char>(0xC0 | (u >> 6));
      text[1] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      text[0] = static_cast<char>(0xE0 | (u >> 12));
      text[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      text[2] = static_cast<char>(0x80 | (u & 0x3F));
    }
  } else if (char letter = cp437_line_drawing(c.ch)) {
    chtype glyph = NCURSES_ACS(letter);
    text[0] = static_cast<char>(glyph & A_CHARTEXT);
    alternate = (glyph & A_ALTCHARSET) != 0 && caps_.smacs != nullptr;
  } else {
    text[0] = cp437_ascii(c.ch);
  }
  set_look(c.attr);
  set_alternate_set(alternate);
  out_ += text;
  shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = Shown{c.ch, c.attr};
  if (col + 1 >= COLS) {
    at_row_ = at_col_ = -1;  // at the right margin the cursor's place depends on the terminal
  } else {
    at_col_ = col + 1;
  }
}

void CursesTerminal::erase_cells(int row, int col, int count, std::uint8_t attr, bool to_line_end) {
  go_to(row, col);
  set_look(attr);
  if (to_line_end) {
    emit(caps_.el);
  } else {
    emit(tiparm(caps_.ech, count));
  }
  for (int k = col; k < col + count; ++k)
    shown_[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] = Shown{' ', attr};
}

// Puts the cursor there by the shortest of the ways the terminal has.
void CursesTerminal::go_to(int row, int col) {
  if (row == at_row_ && col == at_col_) return;
  std::string best = tiparm(caps_.cup, row, col);
  auto consider = [&best](const std::string& way) {
    if (way.size() < best.size()) best = way;
  };
  if (at_row_ == row && at_col_ >= 0) {
    if (col == 0) consider("\r");
    if (col > at_col_ && caps_.cuf) consider(tiparm(caps_.cuf, col - at_col_));
    if (col > 0 && caps_.cuf) consider("\r" + std::string(tiparm(caps_.cuf, col)));
    if (caps_.hpa) consider(tiparm(caps_.hpa, col));
  } else if (at_row_ >= 0 && at_col_ >= 0) {
    if (row == at_row_ + 1 && col == 0) consider("\r\n");
    if (col == at_col_ && caps_.vpa) consider(tiparm(caps_.vpa, row));
  }
  emit(best.c_str());
  at_row_ = row;
  at_col_ = col;
}

void CursesTerminal::set_look(std::uint8_t attr) {
  CellStyle style = cell_style(attr, depth_, COLOR_PAIRS);
  int foreground = -1, background = -1;
  if (depth_ != ColourDepth::none && static_cast<std::size_t>(style.pair) < pair_colours_.size()) {
    foreground = pair_colours_[static_cast<std::size_t>(style.pair)].foreground;
    background = pair_colours_[static_cast<std::size_t>(style.pair)].background;
  }
  const bool drops_an_attribute = (look_.style.bold && !style.bold) ||
                                  (look_.style.blink && !style.blink) ||
                                  (look_.style.reverse && !style.reverse);
  if (!look_.known || drops_an_attribute) reset_look();
  if (style.bold && !look_.style.bold) emit(caps_.bold);
  if (style.blink && !look_.style.blink) emit(caps_.blink);
  if (style.reverse && !look_.style.reverse) emit(caps_.rev);
  if (foreground >= 0 && foreground != look_.foreground) emit(tiparm(caps_.setaf, foreground));
  if (background >= 0 && background != look_.background) emit(tiparm(caps_.setab, background));
  look_.style = style;
  look_.foreground = foreground;
  look_.background = background;
  look_.plain = !style.bold && !style.blink && !style.reverse && foreground < 0 && background < 0;
}

void CursesTerminal::set_plain_look() {
  if (!look_.known || !look_.plain) reset_look();
}

// The terminal's own look: no attribute, its own colours, the ordinary character set.
void CursesTerminal::reset_look() {
  set_alternate_set(false);
  emit(caps_.sgr0);
  if (!caps_.sgr0_resets_colours) emit(caps_.op);
  look_ = Look{true, true, CellStyle{}, -1, -1};
}

void CursesTerminal::set_alternate_set(bool on) {
  if (on == alternate_set_) return;
  if (on) {
    emit(caps_.smacs);
  } else {
    emit(caps_.rmacs);
  }
  alternate_set_ = on;
}

// Writes what present() made, past the C library's buffer as curses does. A signal that ends
// the run stops it: the picture no longer matters.
void CursesTerminal::flush_output() {
  std::size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = ::write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR && ending_signal() == 0) {
      continue;
    } else {
      forget_what_is_shown();  // some of it may be out, some not
      break;
    }
  }
  out_.clear();
}

Input CursesTerminal::read(Key& key) {
  if (screen_ == nullptr) return Input::closed;
  mark_end_of_update();
  int errors_in_a_row = 0;
  for (;;) {
    if (!input_.empty()) {
      Decoded d = decoder_.decode(input_.data(), input_.size(), false, &key);
      input_.erase(input_.begin(), input_.begin() + static_cast<long>(d.used));
      if (d.has_key) return Input::key;
    }
    // Bytes of a key begun, or a string not ended: the rest waits only the Esc delay.
    const bool begun = !input_.empty() || decoder_.in_string();
    // The signals that end the wait are held back from the look at them to the wait itself.
    SignalsHeld held;
    if (ending_signal() != 0) return Input::closed;  // it came while drawing
    if (took_window_change()) {
      if (begun) {  // the key begun before it comes first, as it stands
        decode_rest(key);
        resize_pending_ = true;
        return Input::key;
      }
      take_new_size();
      return Input::resized;
    }
    if (resize_pending_) {
      resize_pending_ = false;
      take_new_size();
      return Input::resized;
    }
    if (took_continue()) {
      // Back from a stop, or from a stop that did not stop: curses has repainted the terminal
      // with what it knows, which is none of the picture. Draw all of it again.
      held.release();
      forget_what_is_shown();
      present();
      mark_end_of_update();
      continue;
    }
    // A key's bytes come together, and so do a report's.
    int ready = wait_readable(STDIN_FILENO, begun ? esc_delay_ms_ : -1);
    held.release();
    if (ready < 0) continue;  // a signal: the checks above say which
    if (ready == 0) {         // nothing more came: the bytes so far are the key
      decode_rest(key);
      return Input::key;
    }
    std::uint8_t bytes[256];
    ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) {
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // The terminal is gone (it reads as ready and gives nothing). A run of errors with no
      // key between ends it all the same.
      if (!terminal_present() || ++errors_in_a_row > 16) return Input::closed;
      continue;
    }
    errors_in_a_row = 0;
    input_.insert(input_.end(), bytes, bytes + got);
  }
}

void CursesTerminal::decode_rest(Key& key) {
  Decoded d = decoder_.decode(input_.data(), input_.size(), true, &key);
  input_.erase(input_.begin(), input_.begin() + static_cast<long>(d.used));
}

void CursesTerminal::mark_end_of_update() {
  if (!marks_updates_) return;
  // Written past the C library's buffer, as curses writes: what waits there is not out yet
  // without the mark either.
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, kEndOfUpdateMark, sizeof kEndOfUpdateMark - 1);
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
