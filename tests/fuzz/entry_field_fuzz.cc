// Fuzz target: the entry-field editor on arbitrary key sequences. Input: pairs of bytes, a
// character code and a scan code each, played into the three fields the viewer has (line
// number, search string, file name) at the columns it gives them; Enter or Esc ends one
// edit and the next field takes the following keys. After every edit the field must hold
// one run of text followed only by empty positions, its terminator untouched, and nothing
// may have been drawn outside the field's cells on its row.
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "viewer/entry_field.h"
#include "viewer/test_support.h"
#include "viewer/viewer.h"

namespace {

struct FieldAt {
  EntryField ViewerState::*field;
  int col;
};
constexpr FieldAt kFields[] = {
    {&ViewerState::line_number, 19}, {&ViewerState::search, 15}, {&ViewerState::file_name, 9}};

void check_field(const EntryField& f) {
  int length = f.text_length();
  for (int k = length; k <= EntryField::kMaxCapacity; ++k)
    fuzz_check(f.text[k] == 0, "only empty positions follow the text");
}

}  // namespace

int fuzz_entry_field(const uint8_t* data, size_t size) {
  ViewerRig rig("line one\r\nline two\r\n");
  for (size_t i = 0; i + 1 < size; i += 2) rig.keys.add(Key{data[i], data[i + 1]});
  for (int round = 0; !rig.keys.empty(); ++round) {
    const FieldAt& at = kFields[round % 3];
    EntryField& field = rig.state.*at.field;
    rig.screen.scroll(Rect{kStatusRow, 0, kStatusRow, kScreenCols - 1}, 0, 0x07);
    rig.screen.set_cursor(kStatusRow, at.col);
    EditEnd end = edit_field(rig.viewer, field);
    check_field(field);
    if (end == EditEnd::esc) fuzz_check(field.text_length() == 0, "Esc empties the field");
    fuzz_check(rig.screen.cursor_row() == kStatusRow && rig.screen.cursor_col() >= at.col &&
                   rig.screen.cursor_col() <= at.col + field.capacity,
               "the cursor stays within the field");
    for (int c = 0; c < kScreenCols; ++c) {
      if (c >= at.col && c < at.col + field.capacity) continue;
      fuzz_check(rig.screen.cell(kStatusRow, c) == Cell{' ', 0x07}, "drawing stays in the field");
    }
    for (int c = 0; c < kScreenCols; ++c)
      fuzz_check(rig.screen.cell(kStatusRow - 1, c) == Cell{}, "nothing is drawn on the row above");
    if (end == EditEnd::closed) break;
  }
  return 0;
}
