// The screen layout, line drawing with the markup, the key table, clamp, scrolling and quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "viewer/display.h"
#include "viewer/test_support.h"

namespace {

// Takes at most 80 characters: the subtraction is unsigned, so a longer string would ask for an
// impossibly large padding and throw.
std::string pad80(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

TEST(FirstScreen, ShowsNoticeWindowAndStatusLine) {
  ViewerRig rig(numbered_lines(30));
  // With nothing scripted the first read reports the keyboard closed, so the run ends with 1 once
  // the first screen is drawn. That makes 1 the normal result of a test that does not press Esc.
  EXPECT_EQ(rig.run(), 1);
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(rig.screen.cell(0, col).attr, 0x0F);
    EXPECT_EQ(rig.screen.cell(0, col).ch, kNoticeLine[col]);
    EXPECT_EQ(rig.screen.cell(24, col).attr, 0x0F);
  }
  EXPECT_EQ(kNoticeLine[0], 0);
  EXPECT_EQ(kNoticeLine[2], 0);
  EXPECT_EQ(kNoticeLine[77], 0);
  EXPECT_EQ(kNoticeLine[79], 0);
  EXPECT_NE(kNoticeLine[3], 0);
  EXPECT_EQ(rig.row(24),
            "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B"
            ",PgUp,PgDn,Home,End,Row=0001,Col=001 ");
  EXPECT_EQ(rig.row(1), pad80("line 0001"));
  EXPECT_EQ(rig.row(23), pad80("line 0023"));
  EXPECT_EQ(rig.screen.cell(1, 0).attr, 0x07);
  EXPECT_EQ(rig.screen.cell(1, 79).attr, 0x07);
  EXPECT_EQ(rig.screen.cursor_row(), 24);
  EXPECT_EQ(rig.screen.cursor_col(), 79);
}

TEST(StatusLine, ShowsTheLastFourRowAndThreeColDigits) {
  struct Case { int top, offset; const char* digits; };
  const Case cases[] = {
      {0, 0, "Row=0001,Col=001"},      {11, 20, "Row=0012,Col=021"},
      {9998, 980, "Row=9999,Col=981"}, {9999, 1000, "Row=0000,Col=001"},
      {12344, 1020, "Row=2345,Col=021"},
  };
  for (const Case& c : cases) {
    auto line = status_line(c.top, c.offset);
    EXPECT_EQ(std::string(line.begin() + 63, line.begin() + 79), c.digits);
  }
}

// Keys from the top of documents of various lengths, and where the window's top line ends.
// A narrow screen keeps Row and Col at the right end of what it shows; the key list gives way,
// whole keys from its end. Below the position's 16 cells the position shows from its start.
TEST(StatusLine, NarrowScreensKeepThePositionInSight) {
  struct Case { int width; const char* seen; };
  // The position and its closing blank take 17 cells, and the key list gets the rest. At 60 that
  // leaves 43: the keys up to C=Cont, fill 31, and the 13 of the arrows would make 44, so they go
  // and 12 blanks stand in their place. At 26 the 9 left just hold Esc=Quit, and at 25 they no
  // longer do.
  const Case cases[] = {
      {80, "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B,PgUp,PgDn,Home,End,Row=0012,Col=021 "},
      {79, "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B,PgUp,PgDn,Home,   Row=0012,Col=021 "},
      {60, "Esc=Quit,T=Print,F=Find,C=Cont,            Row=0012,Col=021 "},
      {26, "Esc=Quit,Row=0012,Col=021 "},
      {25, "        Row=0012,Col=021 "},
      {17, "Row=0012,Col=021 "},
      {16, "Row=0012,Col=021"},
      {8, "Row=0012"},
      {1, "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ViewerRig rig(numbered_lines(100));
    rig.screen.set_cols(c.width);
    rig.keys.add({key_char('n'), key_char('1'), key_char('2'), kEnterKey, key_scan(scan::kRight)});
    rig.run();
    EXPECT_EQ(rig.row(24).substr(0, static_cast<size_t>(c.width)), c.seen);
    // Cells to the right of the narrow screen must stay blank. At width 80 the search starts at
    // the string's end and finds nothing, so the same check holds there.
    EXPECT_EQ(rig.row(24).find_first_not_of(' ', static_cast<size_t>(c.width)), std::string::npos);
  }
}

TEST(Scrolling, ClampsToTheDocument) {
  struct Case { const char* name; int lines; std::vector<Key> keys; int top; };
  const Key down = key_scan(scan::kDown), up = key_scan(scan::kUp);
  const Key pgdn = key_scan(scan::kPgDn), pgup = key_scan(scan::kPgUp);
  const Key end = key_scan(scan::kEnd), home = key_scan(scan::kHome);
  // The window has 23 rows, so these moves stop at a top line of lines - 23, or at 0 for a shorter
  // text. With 100 lines PgDn goes 0, 22, 44, 66, and the next step to 88 is cut to 77. PgDn twice
  // and PgUp once give 44 - 22 = 22.
  const Case cases[] = {
      {"22 lines: Down", 22, {down}, 0},
      {"22 lines: PgDn", 22, {pgdn}, 0},
      {"22 lines: End", 22, {end}, 0},
      {"23 lines: Down does nothing", 23, {down, down}, 0},
      {"24 lines: Down once only", 24, {down, down}, 1},
      {"100 lines: End gives n - 23", 100, {end}, 77},
      {"100 lines: PgDn by 22", 100, {pgdn}, 22},
      {"100 lines: PgDn stops at n - 23", 100, {pgdn, pgdn, pgdn, pgdn, pgdn}, 77},
      {"100 lines: PgUp keeps one line", 100, {pgdn, pgdn, pgup}, 22},
      {"100 lines: PgUp from 10 goes to 0", 100, {down, down, down, down, down, down, down,
                                                  down, down, down, pgup}, 0},
      {"100 lines: Up at the top", 100, {up}, 0},
      {"100 lines: Down then Up", 100, {down, down, up}, 1},
      {"100 lines: Home", 100, {end, home}, 0},
      {"100 lines: Down at the end", 100, {end, down}, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(numbered_lines(c.lines));
    for (Key k : c.keys) rig.keys.add(k);
    rig.run();
    EXPECT_EQ(rig.state.top_line, c.top);
  }
}

TEST(Scrolling, EndPutsTheLastLineOnRow23) {
  ViewerRig rig(numbered_lines(100));
  rig.keys.add(key_scan(scan::kEnd));
  rig.run();
  EXPECT_EQ(rig.row(23), pad80("line 0100"));
  EXPECT_EQ(rig.status_digits(), "Row=0078,Col=001");
}

TEST(Scrolling, OneLineMovesTheWindowAndDrawsOnlyTheNewLine) {
  ViewerRig rig(numbered_lines(100));
  rig.keys.add(key_scan(scan::kDown));
  rig.keys.add(Key{0, 0});  // a key outside the table: it only marks the end of the Down
  rig.run();
  // Counted from the first screen's end: one scroll, one line on row 23, the status row.
  EXPECT_EQ(rig.row(1), pad80("line 0002"));
  EXPECT_EQ(rig.row(23), pad80("line 0024"));
  EXPECT_EQ(rig.status_digits(), "Row=0002,Col=001");
  ViewerRig up_rig(numbered_lines(100));
  up_rig.keys.add({key_scan(scan::kPgDn), key_scan(scan::kUp)});
  up_rig.run();
  EXPECT_EQ(up_rig.row(1), pad80("line 0022"));
  EXPECT_EQ(up_rig.row(23), pad80("line 0044"));
}

TEST(KeyTable, DownScrollsAndDrawsOneRowAndTheStatusLine) {
  ViewerRig rig(numbered_lines(100));
  rig.keys.add(key_scan(scan::kDown));
  rig.run();
  // The record in last covers the drawing for the final scripted key, because the run presents
  // once more before it finds the script empty. A key added after Down would replace this record
  // with its own.
  const Drawing& d = rig.screen.last;
  EXPECT_EQ(d.scrolls, 1);
  // Only the 9 characters of the text are put; the blanks after them come from the scroll's fill
  // and do not count as writes. The order matters too: the text line is drawn ahead of the 80
  // status cells.
  ASSERT_EQ(d.rows.size(), 9u + 80u);  // "line 0024", then the status line
  EXPECT_TRUE(std::all_of(d.rows.begin(), d.rows.begin() + 9, [](int r) { return r == 23; }));
  EXPECT_TRUE(std::all_of(d.rows.begin() + 9, d.rows.end(), [](int r) { return r == 24; }));
}

TEST(KeyTable, KeysOutsideTheTableAndUpOrPgUpAtTheTopDrawNothing) {
  const Key keys[] = {kEnterKey, key_char(' '), key_char('x'), key_scan(scan::kPgUp),
                      key_scan(scan::kUp), Key{0, 0}, key_scan(scan::kIns)};
  for (Key k : keys) {
    SCOPED_TRACE(k.scan);
    ViewerRig rig(numbered_lines(100));
    rig.keys.add(k);
    rig.run();
    EXPECT_EQ(rig.screen.last.scrolls, 0);
    EXPECT_TRUE(rig.screen.last.rows.empty());
  }
}

TEST(KeyTable, DownAtTheEndRedrawsOnlyTheStatusLine) {
  ViewerRig rig(numbered_lines(30));
  rig.keys.add({key_scan(scan::kEnd), key_scan(scan::kDown)});
  rig.run();
  EXPECT_EQ(rig.screen.last.scrolls, 0);
  // Parentheses matter here: this is 80 writes on row 24, while braces would make a vector of the
  // two numbers 80 and 24. Unlike Up at the top, Down at the end does redraw the status line.
  EXPECT_EQ(rig.screen.last.rows, std::vector<int>(80, 24));
}

TEST(KeyTable, LettersActByScanCodeInAnyCaseWithCtrlOrAlt) {
  // The last two are N with Ctrl, which gives the control code 0x0E, and N with no character at
  // all, as with Alt. Only the scan code is the same in the four keys.
  const Key go_to_line_keys[] = {key_char('n'), key_char('N'), Key{0x0E, scan::kN},
                                 Key{0, scan::kN}};
  for (Key k : go_to_line_keys) {
    ViewerRig rig(numbered_lines(100));
    rig.keys.add(k);
    rig.keys.type("40");
    rig.keys.add(kEnterKey);
    rig.run();
    EXPECT_EQ(rig.state.top_line, 39);
  }
}

TEST(Columns, StepBy20Within0To1020) {
  struct Case { int rights, lefts, offset; const char* digits; };
  // An offset is 20 times the steps, held between 0 and 1020: 51 steps right reach 1020 and the
  // 52nd changes nothing. At offset 1000 the column is 1001, whose last three digits read 001 as
  // at the left edge.
  const Case cases[] = {
      {0, 1, 0, "Col=001"},  {1, 0, 20, "Col=021"},  {50, 0, 1000, "Col=001"},
      {51, 0, 1020, "Col=021"}, {52, 0, 1020, "Col=021"}, {3, 2, 20, "Col=021"},
  };
  for (const Case& c : cases) {
    ViewerRig rig(numbered_lines(5));
    for (int i = 0; i < c.rights; ++i) rig.keys.add(key_scan(scan::kRight));
    for (int i = 0; i < c.lefts; ++i) rig.keys.add(key_scan(scan::kLeft));
    rig.run();
    EXPECT_EQ(rig.state.column_offset, c.offset);
    EXPECT_EQ(rig.status_digits().substr(9), c.digits);
  }
}

TEST(Columns, SkipStoredBytesAndLeaveShortLinesBlank) {
  std::string long_line(30, 'a');
  long_line += "~~bcdefghij";  // markup counts in the skipped bytes
  ViewerRig rig(join_lines({long_line, "short"}));
  rig.keys.add(key_scan(scan::kRight));
  rig.run();
  // Offset 20 passes over 20 of the 30 a's, leaving 10, and the two tildes then show as one. The
  // line "short" has fewer than 20 bytes, so its row is blank.
  EXPECT_EQ(rig.row(1), pad80(std::string(10, 'a') + "~bcdefghij"));
  EXPECT_EQ(rig.row(2), pad80(""));
  // A colour code skipped over takes no effect (its line was never drawn before).
  std::vector<std::string> lines(40, "filler");
  // The 17 x's and the 3 bytes of the colour code make up exactly the 20 skipped bytes, so drawing
  // starts at "xyz". If markup did not count in the offset, the start would fall elsewhere.
  lines[30] = std::string(17, 'x') + "~1Fxyz";
  ViewerRig skip(join_lines(lines));
  skip.keys.add({key_scan(scan::kRight), key_char('n'), key_char('3'), key_char('1'), kEnterKey});
  skip.run();
  EXPECT_EQ(skip.row(1), pad80("xyz"));
  EXPECT_EQ(skip.screen.cell(1, 2).attr, 0x07);
  EXPECT_EQ(skip.state.colour, 0x07);
}

TEST(Drawing, MarkupTable) {
  struct Case { const char* name; const char* stored; const char* shown; };
  // A tilde is judged by what follows it in the line. Two hex digits make a colour code, one alone
  // only loses its tilde, and another letter such as g leaves the tilde in sight. In "~~41" the
  // first two bytes are used up as one tilde, so 41 is plain text and not a colour.
  const Case cases[] = {
      {"two tildes show one", "a~~b", "a~b"},
      {"bookmark takes no cell", "a~#1b", "ab"},
      {"lone hex digit: the tilde vanishes", "~4x", "4x"},
      {"lone hex digit at the end", "ab~c", "abc"},
      {"tilde and a letter beyond F shows", "~g~Z", "~g~Z"},
      {"tilde at the line's end shows", "ab~", "ab~"},
      {"colour code takes no cell", "a~1Eb", "ab"},
      {"bookmark cut by the line's end", "ab~#", "ab"},
      {"tilde tilde hex is a tilde and a digit", "~~41", "~41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(join_lines({c.stored, "next"}));
    rig.run();
    EXPECT_EQ(rig.row(1), pad80(c.shown));
    // The second line guards the codes cut short by the line's end: reading on past that end would
    // eat into the bytes that follow and spoil this row.
    EXPECT_EQ(rig.row(2), pad80("next"));
  }
}

TEST(Drawing, StopsAfter80Characters) {
  std::string line;
  for (int i = 0; i < 100; ++i) line += static_cast<char>('A' + i % 26);
  ViewerRig rig(join_lines({line + "~1F"}));
  rig.run();
  EXPECT_EQ(rig.row(1), line.substr(0, 80));
  EXPECT_EQ(rig.state.colour, 0x07);  // the code beyond the 80th cell is never read
}

TEST(Drawing, ColourCodesStayInForceIntoClearsAndScrolls) {
  // The colour code sits on the second line, so a single first draw shows the state before it,
  // after it on the same row, and on the lines below.
  const std::string text = "plain\r\nab~1Ecd\r\n" + numbered_lines(40);
  ViewerRig first(text);
  first.run();
  EXPECT_EQ(first.screen.cell(1, 0).attr, 0x07);
  EXPECT_EQ(first.screen.cell(2, 1).attr, 0x07);   // 'b', ahead of the code
  EXPECT_EQ(first.screen.cell(2, 2).attr, 0x1E);   // 'c'
  EXPECT_EQ(first.screen.cell(2, 70).attr, 0x07);  // blanks of the window clear
  EXPECT_EQ(first.screen.cell(3, 0).attr, 0x1E);   // the lines below
  EXPECT_EQ(first.state.colour, 0x1E);

  ViewerRig down(text);
  down.keys.add(key_scan(scan::kDown));
  down.run();  // the scroll's new bottom row is blank in the colour drawn last
  EXPECT_EQ(down.screen.cell(23, 0).attr, 0x1E);
  // Column 79 lies beyond the 9 characters of the text, so its colour can only come from the
  // scroll's fill.
  EXPECT_EQ(down.screen.cell(23, 79).attr, 0x1E);

  ViewerRig page(text);
  page.keys.add(key_scan(scan::kPgDn));
  page.run();  // and so is the next window clear
  // Column 70 is also beyond the text. The window is cleared before its lines are drawn, so the
  // blanks take the colour left by the previous drawing, 0x1E, and not the starting 0x07.
  EXPECT_EQ(page.screen.cell(12, 70).attr, 0x1E);
}

TEST(Drawing, HomeRestoresTheStartingColourOnlyWhenTheTextBeginsWithOne) {
  struct Case { std::string first_line; std::uint8_t after_home; };
  // The second line leaves 0x4E in force after the first drawing. Home goes back to 0x17 only for
  // the full code at the very start of the text; "~1" has one hex digit, is no colour code, and so
  // 0x4E stays.
  const Case cases[] = {{"~17start", 0x17}, {"start", 0x4E}, {"~1", 0x4E}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    ViewerRig rig(join_lines({c.first_line, "x~4Ey"}) + numbered_lines(40));
    rig.keys.add(key_scan(scan::kHome));
    rig.run();
    EXPECT_EQ(rig.screen.cell(1, 0).attr, c.after_home);
    EXPECT_EQ(rig.screen.cell(1, 70).attr, c.after_home);
  }
}

TEST(Quit, BlanksTheStatusRowAndLeavesThePicture) {
  ViewerRig rig(numbered_lines(50));
  rig.keys.add({key_scan(scan::kDown), kEscKey});
  EXPECT_EQ(rig.run(), 0);
  EXPECT_TRUE(rig.keys.empty());
  // The row is cleared by a scroll of 0 lines with the plain attribute, so the bright 0x0F of the
  // status line must be gone along with its text.
  for (int col = 0; col < 80; ++col) EXPECT_EQ(rig.screen.cell(24, col), (Cell{' ', 0x07}));
  EXPECT_EQ(rig.row(1), pad80("line 0002"));
  EXPECT_EQ(rig.screen.cell(0, 5).attr, 0x0F);
  EXPECT_EQ(rig.screen.cursor_row(), 23);
  EXPECT_EQ(rig.screen.cursor_col(), 0);
}

TEST(Quit, EscActsByScanCodeOnly) {
  ViewerRig rig(numbered_lines(50));
  rig.keys.add(Key{0x1B, 0});  // Ctrl-[ on a keyboard without the Esc scan code
  // A result of 1 shows the viewer ran on until the script was empty; had the character code 0x1B
  // counted as Esc, the result would be 0.
  EXPECT_EQ(rig.run(), 1);
}

}  // namespace

namespace {

// Screens of every height: the status line on the last row, the window between.
TEST(Layout, FollowsTheScreensHeight) {
  struct Case { int rows, window_bottom, status_row, page_step; };
  // From 3 rows up the window ends at rows - 2 and the status line is on rows - 1. A page step is
  // one less than the window's rows but at least 1, so 3 rows still move by 1. Below 3 rows the
  // window's bottom stays at 1, even where the screen has only row 0.
  const Case cases[] = {{25, 23, 24, 22}, {40, 38, 39, 37}, {60, 58, 59, 57}, {24, 22, 23, 21},
                        {10, 8, 9, 7},    {3, 1, 2, 1},     {2, 1, 1, 1}, {1, 1, 0, 1},
                        {kMaxScreenRows, kMaxScreenRows - 2, kMaxScreenRows - 1,
                         kMaxScreenRows - 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Layout l = layout_for_rows(c.rows);
    EXPECT_EQ(l.window_bottom, c.window_bottom);
    EXPECT_EQ(l.status_row, c.status_row);
    EXPECT_EQ(l.page_step(), c.page_step);
  }
}

// Below 3 rows the status line takes the last row, over the window's row or the notice line,
// so that the position and the prompts stay in sight.
TEST(Layout, BelowThreeRowsTheStatusLineAndThePromptsStayOnTheLastRow) {
  for (int rows : {2, 1}) {
    SCOPED_TRACE(rows);
    ViewerRig moved(numbered_lines(100), rows);
    moved.keys.add({key_scan(scan::kDown), key_scan(scan::kDown), key_scan(scan::kPgDn)});
    moved.run();
    EXPECT_EQ(moved.row(rows - 1).substr(0, 9), "Esc=Quit,");
    EXPECT_EQ(moved.row(rows - 1).substr(63, 16), "Row=0004,Col=001");  // PgDn by one line
    ViewerRig asked(numbered_lines(100), rows);
    asked.keys.add(key_char('n'));
    // The script ends while the line number is being asked for, so the prompt is still on the
    // screen when the run returns.
    asked.run();
    EXPECT_EQ(asked.row(rows - 1).substr(0, 19), "Enter line number: ");
    EXPECT_EQ(asked.screen.cursor_row(), rows - 1);
  }
}

TEST(Layout, KeysMoveByTheWindowOfTheScreenInUse) {
  struct Case { const char* name; int rows, lines; std::vector<Key> keys; int top; };
  const Key down = key_scan(scan::kDown), pgdn = key_scan(scan::kPgDn);
  const Key pgup = key_scan(scan::kPgUp), end = key_scan(scan::kEnd);
  // A screen of r rows shows r - 2 lines and pages by r - 3. With 24 rows End gives 100 - 22 = 78,
  // and PgUp from there 78 - 21 = 57. With 40 rows a second PgDn would reach 74 and is cut to 100
  // - 38 = 62.
  const Case cases[] = {
      {"24 rows: PgDn by 21", 24, 100, {pgdn}, 21},
      {"24 rows: End gives n - 22", 24, 100, {end}, 78},
      {"24 rows: PgUp from the end", 24, 100, {end, pgup}, 57},
      {"24 rows: 22 lines fit, Down does nothing", 24, 22, {down, end, pgdn}, 0},
      {"24 rows: 23 lines, Down once only", 24, 23, {down, down}, 1},
      {"10 rows: PgDn by 7", 10, 100, {pgdn, pgdn}, 14},
      {"10 rows: End gives n - 8", 10, 100, {end, down}, 92},
      {"40 rows: PgDn by 37", 40, 100, {pgdn}, 37},
      {"40 rows: the next PgDn stops at n - 38", 40, 100, {pgdn, pgdn}, 62},
      {"40 rows: End gives n - 38", 40, 100, {end, down}, 62},
      {"40 rows: PgUp from the end", 40, 100, {end, pgup}, 25},
      {"40 rows: 38 lines fit, Down does nothing", 40, 38, {down, end, pgdn}, 0},
      {"40 rows: 39 lines, Down once only", 40, 39, {down, down}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(numbered_lines(c.lines), c.rows);
    for (Key k : c.keys) rig.keys.add(k);
    rig.run();
    EXPECT_EQ(rig.state.top_line, c.top);
  }
}

TEST(Layout, TwentyFourRowsDrawTheStatusLineOnTheLastRow) {
  ViewerRig rig(numbered_lines(100), 24);
  rig.keys.add(key_scan(scan::kEnd));
  rig.run();
  EXPECT_EQ(rig.row(22), pad80("line 0100"));
  EXPECT_EQ(rig.row(23).substr(0, 9), "Esc=Quit,");
  EXPECT_EQ(rig.status_digits(), "Row=0079,Col=001");
  EXPECT_EQ(rig.screen.cursor_row(), 23);
  ViewerRig down(numbered_lines(100), 24);
  down.keys.add(key_scan(scan::kDown));
  down.run();  // one line in at the window's bottom, nothing drawn on row 24
  EXPECT_EQ(down.row(22), pad80("line 0023"));
  // Row 24 lies just below a screen of 24 rows, yet it can be read; blanks there show that nothing
  // was drawn or scrolled past the status row.
  EXPECT_EQ(down.row(24), std::string(80, ' '));
  ViewerRig quit(numbered_lines(100), 24);
  quit.keys.add(kEscKey);
  EXPECT_EQ(quit.run(), 0);
  EXPECT_EQ(quit.row(23), pad80(""));
  EXPECT_EQ(quit.screen.cursor_row(), 22);
}

// A terminal taller than 25 rows: the window reaches down to the row above the status line,
// which is the last row, and the picture keeps the 80 columns.
TEST(Layout, FortyRowsShowAWindowOf38Rows) {
  ViewerRig rig(numbered_lines(100), 40);
  rig.keys.add(key_scan(scan::kDown));
  rig.run();
  EXPECT_EQ(rig.row(1), pad80("line 0002"));
  EXPECT_EQ(rig.row(38), pad80("line 0039"));
  EXPECT_EQ(rig.row(39).substr(0, 9), "Esc=Quit,");
  EXPECT_EQ(rig.status_digits(), "Row=0002,Col=001");
  EXPECT_EQ(rig.screen.cell(39, 0).attr, 0x0F);
  EXPECT_EQ(rig.screen.cursor_row(), 39);
  EXPECT_EQ(rig.screen.cursor_col(), 79);
  // Down moved the window's cells and drew only its new bottom row.
  EXPECT_EQ(rig.screen.last.scrolls, 1);
  EXPECT_TRUE(std::all_of(rig.screen.last.rows.begin(), rig.screen.last.rows.end(),
                          [](int r) { return r == 38 || r == 39; }));
  ViewerRig find(numbered_lines(100), 40);
  find.keys.add(key_char('n'));
  find.run();  // the script ends inside the field
  EXPECT_EQ(find.row(39).substr(0, 19), "Enter line number: ");
  EXPECT_EQ(find.screen.cursor_row(), 39);
  ViewerRig quit(numbered_lines(100), 40);
  quit.keys.add({key_scan(scan::kEnd), kEscKey});
  EXPECT_EQ(quit.run(), 0);
  EXPECT_EQ(quit.row(38), pad80("line 0100"));
  EXPECT_EQ(quit.row(39), pad80(""));  // the status row blanked
  EXPECT_EQ(quit.screen.cursor_row(), 38);
  EXPECT_EQ(quit.screen.cursor_col(), 0);
}

TEST(Layout, AResizeLaysTheScreenOutAgain) {
  ViewerRig rig(numbered_lines(100));
  rig.keys.add(key_scan(scan::kPgDn));
  rig.keys.resize(12);
  rig.keys.add(key_scan(scan::kPgDn));
  rig.keys.resize(25);
  rig.run();
  EXPECT_EQ(rig.state.top_line, 22 + 9);
  EXPECT_EQ(rig.row(1), pad80("line 0032"));
  EXPECT_EQ(rig.row(23), pad80("line 0054"));
  EXPECT_EQ(rig.status_digits(), "Row=0032,Col=001");
  // Grown to 40 rows and back: each height laid out as its own.
  ViewerRig tall(numbered_lines(100));
  tall.keys.resize(40);
  tall.keys.add(key_scan(scan::kPgDn));
  tall.keys.resize(25);
  tall.keys.add(key_scan(scan::kPgDn));
  tall.run();
  EXPECT_EQ(tall.state.top_line, 37 + 22);
  EXPECT_EQ(tall.row(23), pad80("line 0082"));
  EXPECT_EQ(tall.row(24).substr(0, 9), "Esc=Quit,");
}

}  // namespace
