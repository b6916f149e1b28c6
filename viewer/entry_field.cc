#include "viewer/entry_field.h"

#include <algorithm>

int EntryField::text_length() const {
  int n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

namespace {
// The character codes typing takes; control codes, code 0 and 0x80 to 0xFF are ignored.
constexpr std::uint8_t kFirstTyped = 0x1C;
constexpr std::uint8_t kLastTyped = 0x7F;
constexpr std::uint8_t kEscCode = 0x1B;
constexpr std::uint8_t kEnterCode = 0x0D;
constexpr std::uint8_t kBackspaceCode = 0x08;

struct Editor {
  Viewer& v;
  EntryField& field;
  int row, first_col;
  int p = 0;  // the position the cursor stands on

  void place_cursor() { v.screen.set_cursor(row, first_col + p); }

  void redraw() {
    for (int k = 0; k < field.capacity; ++k) {
      std::uint8_t ch = field.text[k] == 0 ? ' ' : field.text[k];
      v.screen.put(row, first_col + k, ch, kFieldAttr);
    }
    place_cursor();
  }

  // Removes the character at p: the positions behind it, terminator slot included, move left.
  void remove_at_p() {
    for (int k = p; k < field.capacity; ++k) field.text[k] = field.text[k + 1];
    redraw();
  }

  void type(std::uint8_t ch) {
    if (p == field.capacity || ch < kFirstTyped || ch > kLastTyped) return;
    if (v.state.insert_mode) {  // the last position's character falls off
      for (int k = field.capacity - 1; k > p; --k) field.text[k] = field.text[k - 1];
      redraw();
    }
    field.text[p] = ch;
    v.screen.put(row, first_col + p, ch, kFieldAttr);
    ++p;
    place_cursor();
  }
};
}  // namespace

EditEnd edit_field(Viewer& v, EntryField& field, int* position) {
  Editor ed{v, field, v.screen.cursor_row(), v.screen.cursor_col()};
  if (position != nullptr && *position >= 0 && *position <= field.capacity) ed.p = *position;
  ed.redraw();
  for (;;) {
    Key key;
    Input input = wait_key(v, key);
    if (input == Input::closed) return EditEnd::closed;
    if (input == Input::resized) {
      if (position != nullptr) *position = ed.p;
      return EditEnd::resized;
    }
    if (key.ch == kEscCode) {
      field.clear();
      return EditEnd::esc;
    }
    if (key.ch == kEnterCode) return EditEnd::enter;
    switch (key.scan) {
      case scan::kDel:
        ed.remove_at_p();
        continue;
      case scan::kLeft:
        if (ed.p > 0) {  // moving left over trailing spaces takes them away
          if (field.text[ed.p] == 0 && field.text[ed.p - 1] == ' ') field.text[ed.p - 1] = 0;
          --ed.p;
          ed.place_cursor();
        }
        continue;
      case scan::kRight:
        if (ed.p < field.capacity) {
          if (field.text[ed.p] == 0) field.text[ed.p] = ' ';
          ++ed.p;
          ed.place_cursor();
        }
        continue;
      case scan::kIns:
        v.state.insert_mode = !v.state.insert_mode;
        continue;
      case scan::kHome:
      case scan::kEnd:
        // The field empties and the cursor returns to its first cell, so that what is typed
        // next is the field's text.
        field.clear();
        ed.p = 0;
        ed.redraw();
        continue;
      default:
        break;
    }
    if (key.ch == kBackspaceCode) {
      if (ed.p > 0) {
        --ed.p;
        ed.remove_at_p();
      }
      continue;
    }
    ed.type(key.ch);
  }
}
