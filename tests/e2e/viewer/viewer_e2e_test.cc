// qordanman through a real terminal emulator: the first screen's text and colours, the keys as
// a terminal sends them, the reports it sends that are no keys, the exit and the picture it
// leaves, the ASCII fallback, 8 colours, a small terminal, one of 24 rows and a large one, the
// write-out to a real file and to a FIFO, closed standard descriptors, and the plain text
// written when the output is no terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/viewer/vterm_session.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::vector<std::string> kUtf8Xterm = {"TERM=xterm-256color", "LANG=C.UTF-8"};

std::string pad(std::string s, size_t n = 80) { return s.append(n - std::min(n, s.size()), ' '); }

// The manual's line as the ASCII view of the screen shows it.
std::string manual_row(int line) {
  std::string s = manual_line(line);
  for (char& c : s) if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return pad(s);
}

std::string status_digits(const VtSession& vt) { return vt.row_ascii(24).substr(63, 16); }

int fg(const VTermScreenCell& c) { return VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1; }
int bg(const VTermScreenCell& c) { return VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1; }

int first_line_holding(const std::string& upper_word) {
  for (int i = 0; i < 132; ++i) {
    std::string line = manual_line(i);
    std::transform(line.begin(), line.end(), line.begin(), ::toupper);
    if (line.find(upper_word) != std::string::npos) return i;
  }
  return -1;
}

TEST(ViewerEndToEnd, FirstScreenShowsNoticeManualAndStatusLine) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  EXPECT_NE(vt.row_ascii(0).find("QORDANMAN  -  Reference Manual of QORDAN V1.10"),
            std::string::npos);
  EXPECT_EQ(vt.row(24), U"Esc=Quit,T=Print,F=Find,C=Cont,Keys=\u2191,\u2193,\u2192,\u2190"
                        U",PgUp,PgDn,Home,End,Row=0001,Col=001 ");
  for (int col : {0, 10, 79}) {
    EXPECT_EQ(fg(vt.cell(0, col)), 15) << col;  // 0x0F: bright white on black
    EXPECT_EQ(bg(vt.cell(0, col)), 0) << col;
    EXPECT_EQ(fg(vt.cell(24, col)), 15) << col;
  }
  EXPECT_EQ(fg(vt.cell(2, 20)), 7);  // the manual in light grey on black
  EXPECT_EQ(bg(vt.cell(2, 20)), 0);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(vt.row_ascii(row), manual_row(row - 1)) << row;
  EXPECT_EQ(vt.row(6)[12], U'\u2554');  // CP437 0xC9, the title box's corner
  EXPECT_EQ(vt.cursor().row, 24);
  EXPECT_EQ(vt.cursor().col, 79);
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

TEST(ViewerEndToEnd, KeysScrollSearchAndQuitLeavingThePicture) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  struct Step { const char* name; VTermKey key; const char* digits; int top; };
  const Step steps[] = {
      {"Down", VTERM_KEY_DOWN, "Row=0002,Col=001", 1},
      {"PgDn", VTERM_KEY_PAGEDOWN, "Row=0024,Col=001", 23},
      {"Up", VTERM_KEY_UP, "Row=0023,Col=001", 22},
      {"End", VTERM_KEY_END, "Row=0110,Col=001", 109},
      {"PgUp", VTERM_KEY_PAGEUP, "Row=0088,Col=001", 87},
      {"Right", VTERM_KEY_RIGHT, "Row=0088,Col=021", 87},
      {"Left", VTERM_KEY_LEFT, "Row=0088,Col=001", 87},
      {"Home", VTERM_KEY_HOME, "Row=0001,Col=001", 0},
      {"F1 without bookmarks", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), "Row=0001,Col=001", 0},
      {"F10 without bookmarks", static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), "Row=0001,Col=001", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    vt.key(s.key);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(status_digits(vt), s.digits);
    if (std::string(s.digits).substr(13) == "001") {
      EXPECT_EQ(vt.row_ascii(1), manual_row(s.top));
      EXPECT_EQ(vt.row_ascii(23), manual_row(s.top + 22));
    }
  }

  // Find: the prompt on the status row, the typed string, the window at the hit.
  vt.type("f");
  EXPECT_EQ(vt.row_ascii(24).substr(0, 14), "Enter string: ");
  vt.type("dbf");
  EXPECT_EQ(vt.row_ascii(24).substr(15, 3), "dbf");
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  const int hit = first_line_holding("DBF");
  ASSERT_GT(hit, 0);
  EXPECT_EQ(vt.row_ascii(1), manual_row(hit));
  char digits[32];
  std::snprintf(digits, sizeof digits, "Row=%04d,Col=001", hit + 1);
  EXPECT_EQ(status_digits(vt), digits);

  // Go to line 70, typed after Ctrl-N (letters act with Ctrl too).
  vt.type("n", VTERM_MOD_CTRL);
  EXPECT_EQ(vt.row_ascii(24).substr(0, 19), "Enter line number: ");
  vt.type("70");
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(status_digits(vt), "Row=0070,Col=001");

  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
  // The last picture stays: notice, window, and a blank status row; the cursor on row 23.
  EXPECT_NE(vt.row_ascii(0).find("QORDANMAN"), std::string::npos);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(vt.row_ascii(row), manual_row(68 + row)) << row;
  EXPECT_EQ(vt.row_ascii(24), pad(""));
  EXPECT_EQ(vt.cursor().row, 23);
  EXPECT_EQ(vt.cursor().col, 0);
}

// Each key in the forms terminals send it, from where the keys before it left the window.
TEST(ViewerEndToEnd, KeyFormsOfTerminalsAndTheKeypad) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  struct Step { const char* name; const char* bytes; const char* digits; };
  const Step steps[] = {
      {"CSI Down", "\033[B", "Row=0002,Col=001"},     {"SS3 Down", "\033OB", "Row=0003,Col=001"},
      {"keypad 2", "\033Or", "Row=0004,Col=001"},     {"CSI Up", "\033[A", "Row=0003,Col=001"},
      {"keypad 8", "\033Ox", "Row=0002,Col=001"},     {"PgDn", "\033[6~", "Row=0024,Col=001"},
      {"keypad 3", "\033Os", "Row=0046,Col=001"},     {"PgUp", "\033[5~", "Row=0024,Col=001"},
      {"keypad 9", "\033Oy", "Row=0002,Col=001"},     {"CSI 4~ End", "\033[4~", "Row=0110,Col=001"},
      {"CSI 1~ Home", "\033[1~", "Row=0001,Col=001"}, {"CSI F End", "\033[F", "Row=0110,Col=001"},
      {"CSI H Home", "\033[H", "Row=0001,Col=001"},   {"keypad 1", "\033Oq", "Row=0110,Col=001"},
      {"keypad 7", "\033Ow", "Row=0001,Col=001"},     {"CSI Right", "\033[C", "Row=0001,Col=021"},
      {"keypad 6", "\033Ov", "Row=0001,Col=041"},     {"keypad 4", "\033Ot", "Row=0001,Col=021"},
      {"CSI Left", "\033[D", "Row=0001,Col=001"},     {"CSI 8~ End", "\033[8~", "Row=0110,Col=001"},
      {"CSI 7~ Home", "\033[7~", "Row=0001,Col=001"},
      // Function keys without bookmarks: one key each, or an Esc among them would quit.
      {"F1 SS3", "\033OP", "Row=0001,Col=001"},       {"F1 CSI 11~", "\033[11~", "Row=0001,Col=001"},
      {"F1 console", "\033[[A", "Row=0001,Col=001"},  {"F10", "\033[21~", "Row=0001,Col=001"},
      {"Ctrl-Down", "\033[1;5B", "Row=0001,Col=001"}, {"Enter", "\r", "Row=0001,Col=001"},
      // Keys no command has, whose sequences begin with Esc: each one is dropped whole.
      {"Alt-1", "\0331", "Row=0001,Col=001"},        {"Menu", "\033[29~", "Row=0001,Col=001"},
      {"keypad 5", "\033[E", "Row=0001,Col=001"},    {"Ctrl-Right", "\033[1;5C", "Row=0001,Col=001"},
      {"Alt-Up of rxvt", "\033\033[A", "Row=0001,Col=001"},
      {"Shift-Down", "\033[1;2B", "Row=0002,Col=001"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    vt.send(s.bytes);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(status_digits(vt), s.digits);
  }
  // Alt and a letter: Esc and the letter at once.
  vt.send("\033n");
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(24).substr(0, 19), "Enter line number: ");
  vt.send("\033[29~");  // in the field too a foreign key is dropped, not taken for Esc
  ASSERT_TRUE(vt.settle());
  vt.type("5");
  vt.send("\177");  // Backspace as terminals send it
  ASSERT_TRUE(vt.settle());
  vt.type("9");
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(status_digits(vt), "Row=0009,Col=001");
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

// The keypad is in application mode before the first key is read, so that its keys reach the
// viewer as the keypad's (a terminal in numeric mode sends its 2 as the digit).
TEST(ViewerEndToEnd, KeypadInApplicationModeBeforeTheFirstKeyIsRead) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  const std::string first_update = vt.output().substr(0, vt.output().find(kEndOfUpdateMark));
  EXPECT_NE(first_update.find("\033[?1h\033="), std::string::npos)
      << testing::PrintToString(first_update.substr(first_update.size() - 60));
  struct Step { VTermKey key; const char* digits; };
  const Step steps[] = {
      {VTERM_KEY_KP_2, "Row=0002,Col=001"}, {VTERM_KEY_KP_3, "Row=0024,Col=001"},
      {VTERM_KEY_KP_8, "Row=0023,Col=001"}, {VTERM_KEY_KP_9, "Row=0001,Col=001"},
      {VTERM_KEY_KP_6, "Row=0001,Col=021"}, {VTERM_KEY_KP_4, "Row=0001,Col=001"},
      {VTERM_KEY_KP_1, "Row=0110,Col=001"}, {VTERM_KEY_KP_7, "Row=0001,Col=001"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.digits);
    vt.key(s.key);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(status_digits(vt), s.digits);
  }
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

// Reports a terminal sends that are no keys (mouse tracking an earlier program left on, the
// replies to queries) are dropped whole: none of their letters acts as a command or is typed.
TEST(ViewerEndToEnd, TerminalReportsAreDroppedWhole) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  const char* const reports[] = {
      "\033[M`tf",                                         // X10 mouse: the wheel
      "\033[M !!",                                         // X10 mouse: a press
      "\033[<0;12;5M",                                     // SGR mouse
      "\033]11;rgb:ffff/ffff/ffff\007",                    // OSC replies
      "\033]10;rgb:0000/0000/0000\033\\",
      "\033P>|tmux 3.3a\033\\",                           // DCS replies
      "\033Ptmux;\033\033]11;?\007\033\033\\\033\\",
      "\033_Gi=1;OK\033\\",                               // APC
      "\033^find\033\\",                                  // PM
      "\033Xtext\033\\",                                  // SOS
  };
  vt.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(vt.settle());
  for (const char* report : reports) {
    SCOPED_TRACE(testing::PrintToString(std::string(report)));
    vt.send(report);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(vt.row_ascii(24).substr(0, 9), "Esc=Quit,");
    EXPECT_EQ(status_digits(vt), "Row=0002,Col=001");
  }
  vt.type("f");  // in a field nothing of them is typed either
  for (const char* report : reports) {
    SCOPED_TRACE(testing::PrintToString(std::string(report)));
    vt.send(report);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(vt.row_ascii(24).substr(0, 18), "Enter string:     ");
  }
  vt.type("x");
  EXPECT_EQ(vt.row_ascii(24).substr(0, 18), "Enter string:  x  ");
  vt.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(status_digits(vt), "Row=0002,Col=001");
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

TEST(ViewerEndToEnd, ResizeRepaintsAndSigtermRestoresAndEnds) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  vt.resize(15, 50);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(3), manual_row(2).substr(0, 50));
  vt.resize(25, 80);
  ASSERT_TRUE(vt.settle());
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(vt.row_ascii(row), manual_row(row - 1)) << row;
  EXPECT_EQ(status_digits(vt), "Row=0001,Col=001");
  vt.signal(SIGTERM);
  EXPECT_EQ(vt.wait_exit(), -1);
  EXPECT_TRUE(WIFSIGNALED(vt.raw_wait_status()));
  EXPECT_EQ(WTERMSIG(vt.raw_wait_status()), SIGTERM);
}

TEST(ViewerEndToEnd, AsciiFallbackWithoutUtf8) {
  VtSession vt({"TERM=xterm-256color", "LANG=C"});
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(24),
            "Esc=Quit,T=Print,F=Find,C=Cont,Keys=^,v,>,<,PgUp,PgDn,Home,End,Row=0001,Col=001 ");
  // Box drawing through the terminal's line-drawing set: the corner shows as one.
  EXPECT_EQ(vt.row(6)[12], U'\u250C');
  EXPECT_EQ(vt.row(6)[13], U'\u2500');
  EXPECT_EQ(vt.row_ascii(8), manual_row(7));
  vt.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(status_digits(vt), "Row=0002,Col=001");
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

TEST(ViewerEndToEnd, EightColoursUseBoldForBrightText) {
  VtSession vt({"TERM=xterm", "LANG=C.UTF-8"});
  ASSERT_TRUE(vt.settle());
  VTermScreenCell notice = vt.cell(0, 10);
  EXPECT_EQ(fg(notice), 7);
  EXPECT_EQ(bg(notice), 0);
  EXPECT_TRUE(notice.attrs.bold);
  EXPECT_FALSE(vt.cell(2, 20).attrs.bold);
  EXPECT_EQ(fg(vt.cell(2, 20)), 7);
  vt.key(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(status_digits(vt), "Row=0023,Col=001");
  EXPECT_EQ(vt.row_ascii(1), manual_row(22));
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

TEST(ViewerEndToEnd, ASmallerTerminalShowsWhatFits) {
  // 20 rows: the window of 18 rows, the status line on the last; 60 columns of each.
  VtSession vt(kUtf8Xterm, 20, 60);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(3), manual_row(2).substr(0, 60));
  vt.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(1), manual_row(1).substr(0, 60));
  EXPECT_EQ(vt.row_ascii(18), manual_row(18).substr(0, 60));
  EXPECT_EQ(vt.row_ascii(19).substr(0, 9), "Esc=Quit,");
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

// Row and Col stay in sight: on 60 columns the key list gives way; on 2 rows the status line
// takes the last row.
TEST(ViewerEndToEnd, NarrowAndLowTerminalsKeepThePositionInSight) {
  {
    VtSession vt(kUtf8Xterm, 25, 60);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(vt.row_ascii(24), "Esc=Quit,T=Print,F=Find,C=Cont,            Row=0001,Col=001 ");
    vt.key(VTERM_KEY_DOWN);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(vt.row_ascii(24).substr(43), "Row=0002,Col=001 ");
    vt.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(vt.wait_exit(), 0);
  }
  VtSession vt(kUtf8Xterm, 2, 80);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(1).substr(0, 9), "Esc=Quit,");
  vt.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(1).substr(63, 16), "Row=0002,Col=001");
  vt.type("n");
  EXPECT_EQ(vt.row_ascii(1).substr(0, 19), "Enter line number: ");
  vt.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(vt.settle());
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

// On a terminal wider than 80 columns the cells right of the picture keep the terminal's own
// colours after a scroll, as after a full redraw: a row the terminal scrolls in is blank in its
// own colours there, and only the picture's 80 cells take the window's.
TEST(ViewerEndToEnd, ScrollsLeaveTheCellsRightOfThePictureInTheTerminalsColours) {
  VtSession vt(kUtf8Xterm, 20, 110);
  ASSERT_TRUE(vt.settle());
  vt.type("n");
  vt.type("40");
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  auto expect_picture = [&vt](int top) {
    for (int row = 1; row <= 18; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(vt.row_ascii(row), manual_row(top + row - 1) + pad("", 30));
      for (int col : {0, 40, 79}) {
        EXPECT_EQ(bg(vt.cell(row, col)), 0) << col;  // the window's black
        EXPECT_EQ(fg(vt.cell(row, col)), 7) << col;
      }
      for (int col = 80; col < 110; ++col) {
        VTermScreenCell c = vt.cell(row, col);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) << col << " holds colour " << bg(c);
      }
    }
  };
  expect_picture(39);  // the full redraw
  for (int i = 0; i < 3; ++i) {
    vt.key(VTERM_KEY_DOWN);
    ASSERT_TRUE(vt.settle());
  }
  EXPECT_EQ(vt.row_ascii(19).substr(63, 16), "Row=0043,Col=001");
  expect_picture(42);
  for (int i = 0; i < 3; ++i) {
    vt.key(VTERM_KEY_UP);
    ASSERT_TRUE(vt.settle());
  }
  expect_picture(39);
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

// A Down moves the rows by the terminal's own scrolling and writes only the line that comes in
// and the status digit that changed; a PgDn near the end, which overlaps the page shown,
// writes only the lines it brings.
TEST(ViewerEndToEnd, ScrollsWriteOnlyWhatChanged) {
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  vt.type("n");
  vt.type("90");
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  auto last_update = [&vt] {
    const std::string& out = vt.output();
    size_t end = out.rfind(kEndOfUpdateMark);
    size_t begin = out.rfind(kEndOfUpdateMark, end - 1);
    return out.substr(begin + kEndOfUpdateMark.size(), end - begin - kEndOfUpdateMark.size());
  };
  // A line's text past its indent, which may go out as a cursor move.
  auto text_of = [](int line) {
    std::string text = manual_line(line);
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
  };
  auto expect_not_written = [&text_of](const std::string& update, int first, int last) {
    for (int line = first; line <= last; ++line) {
      if (text_of(line).size() > 8) {
        EXPECT_EQ(update.find(text_of(line)), std::string::npos) << "line " << line << " again";
      }
    }
  };
  vt.key(VTERM_KEY_DOWN);  // from 90..112 to 91..113 (numbered from 1)
  ASSERT_TRUE(vt.settle());
  std::string down = last_update();
  EXPECT_NE(down.find(text_of(112)), std::string::npos) << "the line that came in";
  expect_not_written(down, 90, 111);
  EXPECT_EQ(down.find("Esc=Quit"), std::string::npos) << "the status line again";
  EXPECT_EQ(status_digits(vt), "Row=0091,Col=001");
  vt.key(VTERM_KEY_PAGEDOWN);  // to the end: the window moves by 19 lines, 4 stay in view
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(status_digits(vt), "Row=0110,Col=001");
  std::string page = last_update();
  expect_not_written(page, 109, 112);
  EXPECT_NE(page.find(text_of(113)), std::string::npos);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(vt.row_ascii(row), manual_row(108 + row)) << row;
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

// The picture after scrolls and pages is the same whatever the terminal offers for them
// (insert and delete line, a scroll region, neither) and however it sets colours.
TEST(ViewerEndToEnd, TheTerminalTypesDrawTheSamePicture) {
  for (const char* term : {"xterm-256color", "xterm", "linux", "screen", "tmux-256color", "vt100",
                           "vt220", "ansi", "rxvt"}) {
    SCOPED_TRACE(term);
    VtSession vt({std::string("TERM=") + term, "LANG=C.UTF-8"});
    ASSERT_TRUE(vt.settle());
    struct Step { VTermKey key; int top; };
    const Step steps[] = {{VTERM_KEY_DOWN, 1},     {VTERM_KEY_DOWN, 2},     {VTERM_KEY_UP, 1},
                          {VTERM_KEY_PAGEDOWN, 23}, {VTERM_KEY_PAGEDOWN, 45}, {VTERM_KEY_DOWN, 46},
                          {VTERM_KEY_END, 109},     {VTERM_KEY_UP, 108},     {VTERM_KEY_PAGEUP, 86},
                          {VTERM_KEY_HOME, 0}};
    for (const Step& s : steps) {
      vt.key(s.key);
      ASSERT_TRUE(vt.settle());
      char digits[32];
      std::snprintf(digits, sizeof digits, "Row=%04d,Col=001", s.top + 1);
      EXPECT_EQ(status_digits(vt), digits);
      for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(vt.row_ascii(row), manual_row(s.top + row - 1)) << "row " << row << ", " << digits;
      }
    }
    vt.key(VTERM_KEY_ESCAPE);
    EXPECT_EQ(vt.wait_exit(), 0);
  }
}

TEST(ViewerEndToEnd, WritesTheManualToAFile) {
  ScratchDir dir;
  const std::string path = dir.path("manual.out");
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  vt.type("t");
  EXPECT_EQ(vt.row_ascii(5).substr(0, 9), "  ENTER: ");
  vt.type(path);
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(1), manual_row(0));  // redrawn
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
  std::ifstream written(path, std::ios::binary), manual(MANUAL_PATH, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  std::string want((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, want);
}

TEST(ViewerEndToEnd, AFifoNoOneReadsIsLeftAloneByTheWriteOut) {
  ScratchDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  VtSession vt(kUtf8Xterm);
  ASSERT_TRUE(vt.settle());
  vt.type("t");
  vt.type(fifo);
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle()) << "held by the FIFO";
  EXPECT_EQ(vt.row_ascii(1), manual_row(0));  // redrawn, nothing written
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
}

TEST(ViewerEndToEnd, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
  // Standard error closed: the viewer runs, with /dev/null there for any file to not land on.
  VtSession vt(kUtf8Xterm, 25, 80, {2});
  ASSERT_TRUE(vt.settle());
  char target[256] = {};
  std::string link = "/proc/" + std::to_string(vt.pid()) + "/fd/2";
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/null");
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
  // Standard input closed: it is no terminal, and the viewer says so and ends.
  VtSession no_input(kUtf8Xterm, 25, 80, {0});
  EXPECT_EQ(no_input.wait_exit(), 1);
  EXPECT_EQ(no_input.row_ascii(0).rfind("qordanman: ", 0), 0u) << no_input.row_ascii(0);
}

TEST(ViewerEndToEnd, WithoutATerminalForOutputItWritesTheManualAsPlainText) {
  ScratchDir dir;
  auto in_locale = [](const char* lang) {
    return [lang] {
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("LANG", lang, 1);
    };
  };
  RunResult utf8 = run_program({QORDANMAN_PATH}, dir.dir, "", in_locale("C.UTF-8"));
  EXPECT_EQ(utf8.status, 0);
  EXPECT_EQ(utf8.err, "");
  EXPECT_EQ(std::count(utf8.out.begin(), utf8.out.end(), '\n'), 132);
  EXPECT_EQ(utf8.out.find('\r'), std::string::npos);
  std::string title = manual_line(1);  // the notice line, plain ASCII
  EXPECT_NE(utf8.out.find("\n" + title + "\n"), std::string::npos);
  EXPECT_NE(utf8.out.find("\u2554\u2550"), std::string::npos);  // the title box, CP437 C9 CD

  RunResult ascii = run_program({QORDANMAN_PATH}, dir.dir, "", in_locale("C"));
  EXPECT_EQ(ascii.status, 0);
  EXPECT_TRUE(std::all_of(ascii.out.begin(), ascii.out.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(std::count(ascii.out.begin(), ascii.out.end(), '\n'), 132);
  EXPECT_NE(ascii.out.find("+-"), std::string::npos);

  // A write error: status 1 and one line on standard error. A reader that has gone (| head)
  // is one too, with SIGPIPE at its default as a shell leaves it (run_program's child).
  const struct {
    const char* what;
    void (*output)();
  } failing[] = {
      {"a full disk",
       [] {
         int fd = open("/dev/full", O_WRONLY);
         if (fd >= 0) dup2(fd, 1);
       }},
      {"a pipe whose reader has gone",
       [] {
         int ends[2];
         if (pipe(ends) != 0) _exit(126);
         close(ends[0]);
         dup2(ends[1], 1);
       }},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.what);
    RunResult failed = run_program({QORDANMAN_PATH}, dir.dir, "", c.output);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_EQ(failed.err.rfind("qordanman: ", 0), 0u) << failed.err;
  }
}

// A terminal that cannot place the cursor (TERM=dumb), or of a type no terminfo entry has, gets
// the manual as plain text, after one line that says why; the run succeeds.
TEST(ViewerEndToEnd, ATerminalThatCannotShowTheViewerGetsThePlainText) {
  const struct { const char* term; const char* why; } cases[] = {
      {"dumb", "the terminal type 'dumb' cannot place the cursor"},
      {"qordan-no-such-terminal", "the terminal type 'qordan-no-such-terminal' is unknown"},
      {"", "TERM is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    VtTerminal vt({std::string("TERM=") + c.term, "LANG=C.UTF-8"}, 25, 80);
    int status = 0;
    ASSERT_TRUE(vt.wait_end(kPatientMs, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = vt.output();
    const std::string first_line =
        std::string("qordanman: ") + c.why + "; the manual follows as plain text\r\n";
    EXPECT_EQ(out.substr(0, first_line.size()), first_line);
    EXPECT_EQ(out.find('\033'), std::string::npos) << "no terminal controls";
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 133u);  // that line and the manual's 132
    EXPECT_NE(out.find("\r\n" + manual_line(1) + "\r\n"), std::string::npos);
  }
}

// The end-of-update mark is the tests' own: without QORDANMAN_MARK_UPDATES=1 in its
// environment the program writes none, and Esc ends it as ever.
TEST(ViewerEndToEnd, WithoutBeingAskedItMarksNoUpdate) {
  VtTerminal vt({"TERM=xterm-256color", "LANG=C.UTF-8", "QORDANMAN_MARK_UPDATES="}, 25, 80);
  int status = 0;
  for (int waited = 0; vt.row_ascii(24).rfind("Esc=Quit,", 0) != 0; waited += 100) {
    ASSERT_LT(waited, kPatientMs) << "no first screen";
    ASSERT_FALSE(vt.wait_end(100, &status)) << "ended before its first screen";
  }
  vt.queue_key(VTERM_KEY_ESCAPE);
  vt.send();
  ASSERT_TRUE(vt.wait_end(kPatientMs, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(vt.output().find("\033_"), std::string::npos) << "an application string was written";
}

// A terminal of 24 rows, as most emulators open: the status line and the prompts on its last
// row, the window of 22 rows above it.
TEST(ViewerEndToEnd, TwentyFourRowsShowTheStatusLineAndThePrompts) {
  VtSession vt(kUtf8Xterm, 24, 80);
  ASSERT_TRUE(vt.settle());
  auto status = [&vt] { return vt.row_ascii(23).substr(63, 16); };
  EXPECT_EQ(vt.row_ascii(23).substr(0, 9), "Esc=Quit,");
  EXPECT_EQ(status(), "Row=0001,Col=001");
  EXPECT_EQ(vt.row_ascii(22), manual_row(21));
  EXPECT_EQ(vt.cursor().row, 23);
  struct Step { VTermKey key; const char* digits; int bottom_line; };
  const Step steps[] = {
      {VTERM_KEY_PAGEDOWN, "Row=0022,Col=001", 42},  // by the window's 22 rows less one
      {VTERM_KEY_DOWN, "Row=0023,Col=001", 43},
      {VTERM_KEY_END, "Row=0111,Col=001", 131},  // the last line on the window's bottom
      {VTERM_KEY_PAGEUP, "Row=0090,Col=001", 110},
  };
  for (const Step& s : steps) {
    vt.key(s.key);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(status(), s.digits);
    EXPECT_EQ(vt.row_ascii(22), manual_row(s.bottom_line));
  }
  vt.type("n");
  EXPECT_EQ(vt.row_ascii(23).substr(0, 19), "Enter line number: ");
  EXPECT_EQ(vt.cursor().row, 23);
  EXPECT_EQ(vt.cursor().col, 19);
  vt.type("12");
  // The terminal grows to 25 rows in the middle of typing: the 80x25 screen, with the prompt
  // and what was typed on row 24; then shrinks to 10 rows.
  vt.resize(25, 80);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(24).substr(0, 21), "Enter line number: 12");
  EXPECT_EQ(vt.row_ascii(23), manual_row(89 + 22));
  EXPECT_EQ(vt.cursor().row, 24);
  EXPECT_EQ(vt.cursor().col, 21);
  vt.resize(10, 80);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(9).substr(0, 21), "Enter line number: 12");
  EXPECT_EQ(vt.row_ascii(8), manual_row(89 + 7));
  vt.type("3");
  vt.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(9).substr(63, 16), "Row=0123,Col=001");
  EXPECT_EQ(vt.row_ascii(1), manual_row(122));
  vt.key(VTERM_KEY_PAGEDOWN);  // 8 rows of window: by 7, as far as the last line allows
  ASSERT_TRUE(vt.settle());
  EXPECT_EQ(vt.row_ascii(9).substr(63, 16), "Row=0125,Col=001");
  EXPECT_EQ(vt.row_ascii(8), manual_row(131));
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
  EXPECT_EQ(vt.row_ascii(9), pad(""));  // the status row blanked
  EXPECT_EQ(vt.cursor().row, 8);
}

// A terminal larger than 80x25 (120x40): the picture's 80 columns at the left, the status line
// on the last row and the window of 38 rows above it; on 25 rows again the 80x25 screen.
TEST(ViewerEndToEnd, ALargeTerminalIsLaidOutByItsHeight) {
  VtSession vt(kUtf8Xterm, 40, 120);
  ASSERT_TRUE(vt.settle());
  auto status = [&vt] { return vt.row_ascii(39).substr(63, 16); };
  auto window_shows = [&vt](int top) {
    for (int row = 1; row <= 38; ++row) {
      if (vt.row_ascii(row).substr(0, 80) != manual_row(top + row - 1)) return false;
    }
    return true;
  };
  EXPECT_EQ(vt.row_ascii(39).substr(0, 9), "Esc=Quit,");
  EXPECT_EQ(status(), "Row=0001,Col=001");
  EXPECT_TRUE(window_shows(0));
  EXPECT_EQ(vt.row_ascii(20).substr(80), pad("", 40));  // beyond the picture: untouched
  EXPECT_EQ(vt.cursor().row, 39);
  EXPECT_EQ(vt.cursor().col, 79);
  struct Step { VTermKey key; const char* digits; int top; };
  const Step steps[] = {
      {VTERM_KEY_PAGEDOWN, "Row=0038,Col=001", 37},  // by the window's 38 rows less one
      {VTERM_KEY_DOWN, "Row=0039,Col=001", 38},
      {VTERM_KEY_END, "Row=0095,Col=001", 94},  // the last line on the window's bottom
      {VTERM_KEY_PAGEUP, "Row=0058,Col=001", 57},
      {VTERM_KEY_UP, "Row=0057,Col=001", 56},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.digits);
    vt.key(s.key);
    ASSERT_TRUE(vt.settle());
    EXPECT_EQ(status(), s.digits);
    EXPECT_TRUE(window_shows(s.top));
  }
  vt.type("n");
  EXPECT_EQ(vt.row_ascii(39).substr(0, 19), "Enter line number: ");
  EXPECT_EQ(vt.cursor().row, 39);
  vt.key(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(vt.settle());
  vt.resize(25, 80);
  ASSERT_TRUE(vt.settle());
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(vt.row_ascii(row), manual_row(55 + row)) << row;
  EXPECT_EQ(vt.row_ascii(24).substr(63, 16), "Row=0057,Col=001");
  vt.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(vt.wait_exit(), 0);
  EXPECT_EQ(vt.row_ascii(24), pad(""));
  EXPECT_EQ(vt.cursor().row, 23);
}

}  // namespace
