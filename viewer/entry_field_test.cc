// The entry field's editor: its keys, overwrite and insert typing, and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/entry_field.h"
#include "viewer/test_support.h"

namespace {

// The viewer works on this rig's own state and screen, so a test can read insert_mode and the
// cells after an edit. It is built from the members declared above it and must stay below them.
struct FieldRig {
  explicit FieldRig(std::uint8_t capacity) : field(capacity) {}
  TestDocument document{"x\r\n"};
  ViewerState state;
  MemScreen screen;
  ScriptedKeyboard keys;
  FakeFiles files;
  Viewer viewer{document.doc, state, screen, keys, files};
  EntryField field;

  // The editor takes the cursor's cell as the field's first, so position p is drawn at column 19 +
  // p. No position is passed, so each edit starts at 0, while text, screen and insert mode carry
  // over between calls on one rig. A script without Enter or Esc ends as closed once its keys run
  // out.
  EditEnd edit(const std::vector<Key>& script) {
    for (Key k : script) keys.add(k);
    screen.set_cursor(24, 19);
    return edit_field(viewer, field);
  }
  // Reads up to the first 0, so it relies on the slot behind the last position staying 0.
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(field.text.data()));
  }
};

std::vector<Key> typed(const std::string& s) {
  std::vector<Key> keys;
  for (char c : s) keys.push_back(key_char(c));
  return keys;
}
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// With n = 1 it turns a single key into a script that + can join.
std::vector<Key> times(int n, Key k) { return std::vector<Key>(n, k); }

const Key kLeft = key_scan(scan::kLeft), kRight = key_scan(scan::kRight);
const Key kDel = Key{0, scan::kDel}, kIns = Key{0, scan::kIns};
const Key kHome = key_scan(scan::kHome), kEnd = key_scan(scan::kEnd);

TEST(EntryField, KeysEditTheText) {
  // cursor_col is 19 plus the final position: "ab", two Lefts and "x" go 2, 0, 1, hence column 20.
  struct Case { const char* name; std::vector<Key> keys; const char* text; int cursor_col; };
  const Case cases[] = {
      {"typing overwrites", typed("ab") + times(2, kLeft) + typed("x"), "xb", 20},
      {"typing at the capacity is ignored", typed("12345"), "1234", 23},
      {"Right fills an empty position with a space", typed("1") + times(1, kRight) + typed("2"),
       "1 2", 22},
      {"Right at the capacity does nothing", times(6, kRight), "    ", 23},
      {"Left back over trailing spaces removes them",
       typed("1") + times(2, kRight) + times(2, kLeft), "1", 20},
      {"Left over a space inside stays", typed("1 2") + times(2, kLeft), "1 2", 20},
      {"Left at the start does nothing", times(1, kLeft) + typed("9"), "9", 20},
      {"Del removes at the cursor", typed("abcd") + times(3, kLeft) + times(1, kDel), "acd", 20},
      {"Del at the capacity removes nothing", typed("abcd") + times(1, kDel), "abcd", 23},
      {"Backspace removes before the cursor", typed("abc") + times(1, kBackspaceKey), "ab", 21},
      {"Backspace at the start does nothing", times(1, kBackspaceKey) + typed("z"), "z", 20},
      {"Home empties the field and returns to its start", typed("ab") + times(1, kHome) + typed("c"),
       "c", 20},
      {"End does the same", typed("ab") + times(1, kEnd), "", 19},
      {"control codes and code 0 are not typed",
       std::vector<Key>{Key{0x01, 0x1E}, Key{0x1B - 1, 0}, Key{0, scan::kF1}}, "", 19},
      {"codes 0x1C to 0x7F are typed, 0x80 up is not",
       std::vector<Key>{Key{0x1C, 0}, Key{0x7F, 0}, Key{0x80, 0}, Key{0xE1, 0}},
       "\x1C\x7F", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps text and insert mode from leaking into the next one.
    FieldRig rig(4);
    // Enter ends the edit without touching the text or moving the cursor, so both are as the
    // case's last key left them.
    EXPECT_EQ(rig.edit(c.keys + std::vector<Key>{kEnterKey}), EditEnd::enter);
    EXPECT_EQ(rig.text(), c.text);
    EXPECT_EQ(rig.screen.cursor_col(), c.cursor_col);
    // Removing a character copies this slot into the last position, so a nonzero value here would
    // turn up in the text.
    EXPECT_EQ(rig.field.text[4], 0);  // the terminator slot
  }
}

TEST(EntryField, InsertModeShiftsRightAndTheLastCharacterFallsOff) {
  FieldRig rig(4);
  rig.edit(typed("abcd") + times(4, kLeft) + times(1, kIns) + typed("x") + times(1, kEnterKey));
  EXPECT_EQ(rig.text(), "xabc");
  EXPECT_TRUE(rig.state.insert_mode);  // one flag for all fields, kept for the run
  // Typing puts only the new character itself; the shifted ones reach the screen through the
  // redraw before it.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.screen.cell(24, 19 + k).ch, "xabc"[k]);
  // Ins again goes back to overwriting.
  rig.edit(times(1, kIns) + typed("y") + times(1, kEnterKey));
  // The second edit starts at position 0 on the kept "xabc", so y replaces x alone.
  EXPECT_EQ(rig.text(), "yabc");
}

TEST(EntryField, EscEmptiesTheFieldAndEnterKeepsIt) {
  FieldRig rig(4);
  EXPECT_EQ(rig.edit(typed("12") + times(1, kEscKey)), EditEnd::esc);
  EXPECT_EQ(rig.text(), "");
  EXPECT_EQ(rig.edit(typed("34") + times(1, kEnterKey)), EditEnd::enter);
  EXPECT_EQ(rig.text(), "34");
  // The next edit starts at the first cell and shows the kept text.
  EXPECT_EQ(rig.edit(typed("5") + times(1, kEnterKey)), EditEnd::enter);
  EXPECT_EQ(rig.text(), "54");
  EXPECT_EQ(rig.edit({}), EditEnd::closed);
}

TEST(EntryField, IsDrawnInBlackOnGreyOverItsCapacity) {
  FieldRig rig(4);
  // A marker in the first cell past the field, 19 + 4, to show that drawing stops at the capacity.
  rig.screen.put(24, 23, 'z', 0x0F);
  rig.edit(typed("ab") + times(1, kEnterKey));
  for (int col = 19; col < 23; ++col) EXPECT_EQ(rig.screen.cell(24, col).attr, 0x70) << col;
  EXPECT_EQ(rig.screen.cell(24, 19).ch, 'a');
  EXPECT_EQ(rig.screen.cell(24, 21).ch, ' ');
  EXPECT_EQ(rig.screen.cell(24, 23), (Cell{'z', 0x0F}));
}

}  // namespace
