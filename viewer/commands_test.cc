// Go to line, find and continue, bookmarks and the write-out, through the key table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/commands.h"
#include "viewer/test_support.h"

namespace {

// The letters are given in lower case, so these tests also need the key table to take a command in
// either case.
const Key kN = key_char('n'), kF = key_char('f'), kC = key_char('c'), kT = key_char('t');

// The field counts lines from 1 and the top line from 0, so 12 gives 11. A leading blank or zero
// does no harm, and a blank after a digit ends the number: "1 2" is 1. 0 goes to the first line. A
// letter, an empty field or a number past the last line (101 of 100) leaves the top line alone.
TEST(GoToLine, ParsesTheFieldAndMovesTheTopLine) {
  struct Case { const char* typed; int top; const char* row; };
  const Case cases[] = {
      {"12", 11, "Row=0012"},   {"   7", 6, "Row=0007"}, {"0", 0, "Row=0001"},
      {"12x", 30, "Row=0031"},  {"", 30, "Row=0031"},   {"    ", 30, "Row=0031"},
      {"1 2", 0, "Row=0001"},   {"100", 99, "Row=0100"}, {"101", 30, "Row=0031"},
      {"x1", 30, "Row=0031"},   {"0100", 99, "Row=0100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.typed + "'");
    ViewerRig rig(numbered_lines(100));
    rig.keys.add(kN);
    rig.keys.type("31");
    rig.keys.add(kEnterKey);
    rig.keys.add(kN);
    rig.keys.add(key_scan(scan::kHome));  // empty the field kept from before
    rig.keys.type(c.typed);
    rig.keys.add(kEnterKey);
    rig.run();
    EXPECT_EQ(rig.state.top_line, c.top);
    EXPECT_EQ(rig.status_digits().substr(0, 8), c.row);
  }
}

// The prompt takes columns 0 to 18, so the first typed digit stands in column 19 in the field's
// attribute 0x70. The rest of the row is blanked in the status attribute 0x0F, which shows that no
// piece of the old status line stays behind.
TEST(GoToLine, PromptsOnTheStatusRowAndKeepsTheColumn) {
  ViewerRig rig(numbered_lines(100));
  rig.keys.add({key_scan(scan::kRight), kN});
  rig.keys.type("5");
  rig.run();  // the script ends inside the field
  EXPECT_EQ(rig.row(24).substr(0, 19), "Enter line number: ");
  EXPECT_EQ(rig.row(24).substr(23, 56), std::string(56, ' '));
  EXPECT_EQ(rig.screen.cell(24, 40).attr, 0x0F);
  EXPECT_EQ(rig.screen.cell(24, 19), (Cell{'5', 0x70}));
  ViewerRig go(numbered_lines(100));
  go.keys.add({key_scan(scan::kRight), kN, key_char('9'), kEnterKey});
  go.run();
  EXPECT_EQ(go.state.top_line, 8);
  EXPECT_EQ(go.state.column_offset, 20);
}

// Go to line may put the last line on row 1 with blank rows below it; the top line is not held
// back to keep the window full.
TEST(GoToLine, TheLastLineStandsAloneAndPgDnMovesItToRow23) {
  ViewerRig rig(numbered_lines(100));
  rig.keys.add(kN);
  rig.keys.type("100");
  rig.keys.add(kEnterKey);
  rig.run();
  EXPECT_EQ(rig.row(1).substr(0, 9), "line 0100");
  EXPECT_EQ(rig.row(2), std::string(80, ' '));
  rig.keys.add(key_scan(scan::kDown));
  rig.run();
  // run() starts again from the top, so replay the whole path each time.
  struct Case { Key key; int top; };
  const Case after_last[] = {{key_scan(scan::kDown), 99}, {key_scan(scan::kUp), 98},
                             {key_scan(scan::kPgDn), 77}};
  for (const Case& c : after_last) {
    ViewerRig r(numbered_lines(100));
    r.keys.add(kN);
    r.keys.type("100");
    r.keys.add({kEnterKey, c.key});
    r.run();
    EXPECT_EQ(r.state.top_line, c.top);
  }
}

// A document for the searches: hits at known lines and columns.
std::string search_text() {
  std::vector<std::string> lines(60, "filler");
  lines[0] = "abc at the left edge";
  lines[5] = "x aBc y ABC";
  lines[20] = "no match here: ab c";
  lines[30] = "second abC";
  return join_lines(lines);
}

TEST(Find, HitsRegardlessOfCaseInSearchOrder) {
  ViewerRig rig(search_text());
  rig.keys.add(kF);
  rig.keys.type("abc");
  rig.keys.add(kEnterKey);
  rig.run();
  EXPECT_EQ(rig.state.top_line, 5);
  EXPECT_EQ(rig.state.column_offset, 0);
  EXPECT_EQ(rig.state.search_length, 3);
  // The string is kept in upper case. Reading it as a C string also checks that a NUL follows its
  // three bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.state.search.text.data())), "ABC");
}

TEST(Find, ContinueGoesOnFromTheLineAfterAndWraps) {
  struct Case { const char* name; int continues; int top; };
  const Case cases[] = {
      {"the find", 0, 5},
      {"never a second run in the same line", 1, 30},
      {"then around to line 0", 2, 0},
      {"and on again", 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(search_text());
    rig.keys.add(kF);
    rig.keys.type("abc");
    rig.keys.add(kEnterKey);
    for (int i = 0; i < c.continues; ++i) rig.keys.add(kC);
    rig.run();
    EXPECT_EQ(rig.state.top_line, c.top);
  }
}

TEST(Find, TheTopLineHitsOnlyAfterTheLeftEdgeElseInTheWrap) {
  std::vector<std::string> lines(40, "filler");
  lines[3] = "needle first, and again";
  lines[10] = "a needle later";
  struct Case { const char* name; int right_steps; const char* typed; int top, offset; };
  const Case cases[] = {
      // From top line 3 at offset 0 the search starts at byte 1: the hit at 0 waits for the wrap.
      {"a hit at the left edge comes after all later lines", 0, "needle", 10, 0},
      {"a hit after the left edge in the top line", 0, "again", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(join_lines(lines));
    rig.keys.add(kN);
    rig.keys.type("4");
    rig.keys.add({kEnterKey, kF});
    rig.keys.type(c.typed);
    rig.keys.add(kEnterKey);
    rig.run();
    EXPECT_EQ(rig.state.top_line, c.top);
    EXPECT_EQ(rig.state.column_offset, c.offset);
  }
  // The wrap reaches the top line itself from its first byte.
  std::vector<std::string> once(40, "filler");
  // Right puts the left edge at column 20, beyond the 16 bytes of this line, so the rest of the
  // line cannot give the hit. It can come only from the wrap, which includes the top line, and the
  // offset then falls back to 0 to show it.
  once[3] = "needle only here";
  ViewerRig rig(join_lines(once));
  rig.keys.add(kN);
  rig.keys.type("4");
  rig.keys.add({kEnterKey, key_scan(scan::kRight), kF});
  rig.keys.type("needle");
  rig.keys.add(kEnterKey);
  rig.run();
  EXPECT_EQ(rig.state.top_line, 3);
  EXPECT_EQ(rig.state.column_offset, 0);
}

TEST(Find, UnusableInputChangesNothing) {
  struct Case { const char* name; std::vector<Key> keys; };
  const Case cases[] = {
      {"continue before any find", {kC}},
      {"find left with Esc, then continue", {kF, key_char('a'), kEscKey, kC}},
      {"empty field", {kF, kEnterKey}},
      {"no hit", {kF, key_char('q'), key_char('q'), kEnterKey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(search_text());
    rig.keys.add({kN, key_char('9'), kEnterKey, key_scan(scan::kRight)});
    for (Key k : c.keys) rig.keys.add(k);
    rig.run();
    EXPECT_EQ(rig.state.top_line, 8);
    EXPECT_EQ(rig.state.column_offset, 20);
  }
  // A search string that fills all 63 positions is refused.
  std::string full(63, 'b');
  ViewerRig rig(join_lines({"x", "y", full + "b"}));
  rig.keys.add(kF);
  rig.keys.type(full);
  rig.keys.add(kEnterKey);
  rig.run();
  EXPECT_EQ(rig.state.top_line, 0);
  EXPECT_EQ(rig.state.search_length, 0);
  ViewerRig ok(join_lines({"x", "y", full + "b"}));
  ok.keys.add(kF);
  ok.keys.type(full.substr(1));
  ok.keys.add(kEnterKey);
  ok.run();
  EXPECT_EQ(ok.state.top_line, 2);
}

TEST(Search, ContinueFromTheLastLineGoesStraightToTheWrap) {
  TestDocument d(join_lines({"hit", "a", "hit", "b"}));
  auto always = [](const ManualDocument&, int pos, const void*) { return pos; };
  int line = -1, pos = -1;
  EXPECT_TRUE(search(d.doc, 4, 0, 4, always, nullptr, &line, &pos));
  EXPECT_EQ(line, 0);
  // A start position beyond the line's end yields nothing there.
  EXPECT_TRUE(search(d.doc, 1, 5, 1, always, nullptr, &line, &pos));
  EXPECT_EQ(line, 2);
  EXPECT_TRUE(search(d.doc, 1, 1, 1, always, nullptr, &line, &pos));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(pos, line_start(d.doc, 1) + 1);
  auto never = [](const ManualDocument&, int, const void*) { return -1; };
  EXPECT_FALSE(search(d.doc, 2, 1, 2, never, nullptr, &line, &pos));
}

TEST(Bookmarks, CycleThroughTheLinesThatCarryTheDigit) {
  std::vector<std::string> lines(80, "text");
  lines[9] = "at line ten ~#2 here";
  lines[49] = "~#2 at the start of line 50";
  lines[30] = "other ~#3 and ~~#2 is no bookmark, nor ~#";
  struct Case { int presses; int top, offset; };
  const Case cases[] = {{1, 9, 12}, {2, 49, 0}, {3, 9, 12}, {4, 49, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses);
    ViewerRig rig(join_lines(lines));
    for (int i = 0; i < c.presses; ++i) rig.keys.add(key_scan(0x3C));  // F2
    rig.run();
    EXPECT_EQ(rig.state.top_line, c.top);
    EXPECT_EQ(rig.state.column_offset, c.offset);
  }
  // The second key finds no bookmark, so the top line and offset must stay as the first key left
  // them.
  ViewerRig rig(join_lines(lines));
  rig.keys.add({key_scan(0x3D), key_scan(scan::kF10)});  // F3 finds line 31; no bookmark 0
  rig.run();
  EXPECT_EQ(rig.state.top_line, 30);
  EXPECT_EQ(rig.state.column_offset, 6);
  // Drawn from the bookmark's tilde, which takes no cell.
  EXPECT_EQ(rig.row(1).substr(0, 12), " and ~#2 is ");
}

// The markup codes, the empty line and each CR LF go out as stored, not as drawn. Here that is 11
// + 10 + 2 + 5 = 28 bytes, in a single write.
TEST(WriteOut, WritesEveryStoredByteInOneWrite) {
  const std::string text = join_lines({"~1Ecolour", "~#1 mark", "", "end"});
  ViewerRig rig(text);
  rig.keys.add(kT);
  rig.keys.type("out.txt");
  rig.keys.add(kEnterKey);
  rig.run();
  EXPECT_EQ(rig.files.calls,
            (std::vector<std::string>{"create out.txt", "write " + std::to_string(text.size()),
                                      "close"}));
  EXPECT_EQ(rig.files.written, text);
}

// Opening is tried only after creating fails. When both fail there is neither a write nor a close,
// as no file was obtained. The 5 bytes are "abc" and its CR LF.
TEST(WriteOut, FallsBackToOpeningAndGivesUpQuietly) {
  struct Case { bool create_fails, open_fails; std::vector<std::string> calls; bool writes; };
  const Case cases[] = {
      {true, false, {"create f", "open f", "write 5", "close"}, true},
      {true, true, {"create f", "open f"}, false},
  };
  for (const Case& c : cases) {
    ViewerRig rig(join_lines({"abc"}));
    rig.files.create_fails = c.create_fails;
    rig.files.open_fails = c.open_fails;
    rig.keys.add({kT, key_char('f'), kEnterKey});
    rig.run();
    EXPECT_EQ(rig.files.calls, c.calls);
    EXPECT_EQ(rig.files.written.empty(), !c.writes);
  }
  // An empty name and Esc must both end the command before any file call, not just before the
  // write.
  for (const std::vector<Key>& keys : {std::vector<Key>{kT, kEnterKey},
                                       std::vector<Key>{kT, key_char('f'), kEscKey}}) {
    ViewerRig rig(join_lines({"abc"}));
    for (Key k : keys) rig.keys.add(k);
    rig.run();
    EXPECT_TRUE(rig.files.calls.empty());
  }
}

// The right arrow moves on through the blank field just as typed blanks do, so both leave blanks
// after the name. These are cut, while a blank between two characters belongs to the name.
TEST(WriteOut, TheFileNameNeverKeepsTheFieldsTrailingBlanks) {
  const Key right = key_scan(scan::kRight);
  struct Case { const char* name; std::vector<Key> keys; const char* created; };
  const Case cases[] = {
      {"Right arrows past the name", {key_char('w'), key_char('o'), right, right}, "wo"},
      {"typed blanks", {key_char('w'), key_char('o'), key_char(' '), key_char(' ')}, "wo"},
      {"blanks inside the name stay", {key_char('a'), key_char(' '), key_char('b'), right},
       "a b"},
      {"a field of blanks is an empty name: nothing is written", {right, key_char(' ')}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerRig rig(join_lines({"abc"}));
    rig.keys.add(kT);
    for (Key k : c.keys) rig.keys.add(k);
    rig.keys.add(kEnterKey);
    rig.run();
    std::vector<std::string> calls;
    // A null name expects no calls at all, so the list stays empty.
    if (c.created != nullptr) calls = {std::string("create ") + c.created, "write 5", "close"};
    EXPECT_EQ(rig.files.calls, calls);
  }
}

// Rows are compared over all 80 columns, so document text left behind a prompt would fail the
// test. The field starts after the nine cells of "  ENTER: " and is checked at both ends, columns
// 9 and 72, which makes it 64 cells wide.
TEST(WriteOut, AsksOnAClearedWindowAndRedrawsAfter) {
  ViewerRig rig(numbered_lines(40));
  rig.keys.add({kT, key_char('a')});
  rig.run();  // the script ends inside the field
  EXPECT_EQ(rig.row(1), std::string(80, ' '));
  auto pad80 = [](std::string s) { return s + std::string(80 - s.size(), ' '); };
  EXPECT_EQ(rig.row(2), pad80("  If you want to write to a file enter the file name."));
  EXPECT_EQ(rig.row(3), pad80("  If you want to print the file enter LPT1 or LPT2"));
  EXPECT_EQ(rig.row(4), std::string(80, ' '));
  EXPECT_EQ(rig.row(5).substr(0, 10), "  ENTER: a");
  EXPECT_EQ(rig.screen.cell(5, 2).attr, 0x07);
  EXPECT_EQ(rig.screen.cell(5, 9).attr, 0x70);
  EXPECT_EQ(rig.screen.cell(5, 72).attr, 0x70);
  EXPECT_EQ(rig.screen.cursor_col(), 10);
  ViewerRig done(numbered_lines(40));
  done.keys.add({kT, kEscKey});
  done.run();
  EXPECT_EQ(done.row(5).substr(0, 9), "line 0005");
}

TEST(Prompts, AResizeInTheFieldDrawsThePromptAgainAndTheEditGoesOn) {
  // Go to line on 24 rows: the prompt on row 23; the screen grows to 25 in the middle of the
  // typing, and the prompt, the text and the cursor are on row 24.
  ViewerRig rig(numbered_lines(100), 24);
  rig.keys.add(kN);
  rig.keys.type("4");
  rig.keys.resize(25);
  rig.run();  // the script ends inside the field
  EXPECT_EQ(rig.row(24).substr(0, 20), "Enter line number: 4");
  EXPECT_EQ(rig.row(23), "line 0023" + std::string(71, ' '));
  EXPECT_EQ(rig.screen.cursor_row(), 24);
  EXPECT_EQ(rig.screen.cursor_col(), 20);
  ViewerRig go(numbered_lines(100), 24);
  go.keys.add(kN);
  go.keys.type("4");
  go.keys.resize(25);
  go.keys.type("2");
  go.keys.add(kEnterKey);
  go.run();
  EXPECT_EQ(go.state.top_line, 41);
  // The write-out's prompt is drawn again in the window.
  ViewerRig out(numbered_lines(100));
  out.keys.add(kT);
  out.keys.type("ma");
  out.keys.resize(20);
  out.keys.type("n");
  out.keys.add(kEnterKey);
  out.run();
  EXPECT_EQ(out.files.calls.front(), "create man");
}

}  // namespace
