// Fuzz target: the viewer's line drawing, search and bookmark scan on arbitrary document text.
// Input: a key count byte, that many key bytes, then the document (at most 65,535 bytes, as a
// document's length is 16 bits). A key byte below the size of kKeys is that key; any other is
// typed as a character. The viewer runs over the document with the keys, then every bookmark
// is searched for and every line drawn at a few column offsets.
#include <algorithm>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "viewer/commands.h"
#include "viewer/scrolling.h"
#include "viewer/test_support.h"
#include "viewer/viewer.h"

namespace {

const Key kKeys[] = {
    key_scan(scan::kLeft), key_scan(scan::kRight), key_scan(scan::kHome), key_scan(scan::kEnd),
    key_scan(scan::kPgUp), key_scan(scan::kPgDn),  key_scan(scan::kUp),   key_scan(scan::kDown),
    key_char('t'),         key_char('f'),          key_char('c'),         key_char('n'),
    key_scan(scan::kF1),   key_scan(scan::kF1 + 1), key_scan(scan::kF1 + 2), key_scan(scan::kF1 + 3),
    key_scan(scan::kF1 + 4), key_scan(scan::kF1 + 5), key_scan(scan::kF1 + 6), key_scan(scan::kF1 + 7),
    key_scan(scan::kF9),   key_scan(scan::kF10),   kEnterKey,             kBackspaceKey,
    key_scan(scan::kDel),  key_scan(scan::kIns),   kEscKey,
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

void check_state(const ViewerRig& rig) {
  const ViewerState& s = rig.state;
  int lines = line_count(rig.document.doc);
  fuzz_check(s.top_line >= 0 && s.top_line <= std::max(lines, 0), "top line inside the document");
  fuzz_check(s.column_offset >= 0, "column offset not negative");
  fuzz_check(s.column_offset <= std::max<int>(kMaxColumnOffset, rig.document.doc.length),
             "column offset within a line's reach");
  fuzz_check(rig.screen.cursor_row() >= 0 && rig.screen.cursor_row() < kScreenRows &&
                 rig.screen.cursor_col() >= 0 && rig.screen.cursor_col() < kScreenCols,
             "cursor on the screen");
  for (const EntryField* f : {&s.file_name, &s.search, &s.line_number})
    fuzz_check(f->text[f->capacity] == 0, "entry fields keep their terminator");
}

}  // namespace

int fuzz_viewer_text(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t key_count = std::min<size_t>(data[0], size - 1);
  const uint8_t* keys = data + 1;
  size_t text_size = std::min<size_t>(size - 1 - key_count, 65535);
  std::string text(reinterpret_cast<const char*>(keys + key_count), text_size);

  ViewerRig rig(text);
  for (size_t i = 0; i < key_count; ++i) {
    uint8_t b = keys[i];
    rig.keys.add(b < kKeyCount ? kKeys[b] : Key{b, us_scan_code(b)});
  }
  int status = rig.run();
  fuzz_check(status == 0 || status == 1, "the viewer ends with 0 or 1");
  check_state(rig);

  // Every bookmark from the top, each followed by the window that shows it.
  for (char digit = '0'; digit <= '9'; ++digit) {
    rig.state.top_line = 0;
    rig.state.column_offset = 0;
    go_to_bookmark(rig.viewer, digit);
    check_state(rig);
    draw_window(rig.viewer);
  }
  // Every line on the window, at the offsets the Left and Right keys reach.
  const int lines = line_count(rig.document.doc);
  for (int offset : {0, 20, 1000, kMaxColumnOffset}) {
    rig.state.column_offset = offset;
    for (int top = 0; top < lines; top += 23) {
      rig.state.top_line = top;
      draw_window(rig.viewer);
    }
  }
  return 0;
}
