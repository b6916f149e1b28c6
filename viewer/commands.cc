#include "viewer/commands.h"

#include <algorithm>
#include <array>

#include "viewer/entry_field.h"

namespace {
constexpr int kLineNumberCol = 19;
constexpr int kSearchCol = 15;
constexpr int kWriteOutTextRow = 2;

int upper(int b) { return (b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b; }

// Where a command asks for its field's text: over the status row, or in the cleared window.
struct Prompt {
  bool on_status_row;
  const char* text;
  int field_col;  // on the status row; the write-out's field follows its text
};
constexpr Prompt kLinePrompt{true, "Enter line number:", kLineNumberCol};
constexpr Prompt kSearchPrompt{true, "Enter string:", kSearchCol};
constexpr Prompt kWriteOutPrompt{false,
                                 "  If you want to write to a file enter the file name.\r\n"
                                 "  If you want to print the file enter LPT1 or LPT2\r\n\n"
                                 "  ENTER: ",
                                 0};

// Draws the prompt and puts the cursor on the field's first cell. A prompt on the status row
// is console text from the status line's last column, over the status line's cells; with
// `backdrop` the screen is first drawn as the main loop draws it.
void show_prompt(Viewer& v, const Prompt& prompt, bool backdrop) {
  if (!prompt.on_status_row) {
    clear_window_and_notice(v);
    v.screen.set_cursor(kWriteOutTextRow, 0);
    write_console(v.screen, prompt.text);
    return;
  }
  if (backdrop) {
    clear_window_and_notice(v);
    draw_window(v);
    draw_status(v);
  }
  const int row = v.layout.status_row;
  v.screen.set_cursor(row, kScreenCols - 1);
  write_console(v.screen, "\r");
  write_console(v.screen, prompt.text);
  while (v.screen.cursor_col() < kScreenCols - 1) write_console(v.screen, " ");
  v.screen.set_cursor(row, prompt.field_col);
}

// Prompts and edits the field. When the screen changes size meanwhile, the prompt is drawn
// again in the new layout and the edit goes on where it was.
EditEnd ask(Viewer& v, const Prompt& prompt, EntryField& field) {
  int position = 0;
  show_prompt(v, prompt, false);
  for (;;) {
    EditEnd end = edit_field(v, field, &position);
    if (end != EditEnd::resized) return end;
    show_prompt(v, prompt, true);
  }
}

struct SearchString {
  const std::uint8_t* bytes;
  int length;
};

// The search string as a run of stored bytes; letters of the line compare as capitals.
int text_test(const ManualDocument& doc, int pos, const void* context) {
  const auto* s = static_cast<const SearchString*>(context);
  for (;; ++pos) {
    int b = line_byte(doc, pos);
    if (b == kEndOfLine) return -1;
    if (upper(b) != s->bytes[0]) continue;
    int k = 1;
    while (k < s->length && upper(line_byte(doc, pos + k)) == s->bytes[k]) ++k;
    if (k == s->length) return pos;
  }
}

// Bookmark d is a tilde, '#' and d. Two tildes are a literal tilde and are passed over.
int bookmark_test(const ManualDocument& doc, int pos, const void* context) {
  const int digit = *static_cast<const char*>(context);
  for (;;) {
    int b = line_byte(doc, pos);
    if (b == kEndOfLine) return -1;
    if (b != '~') {
      ++pos;
      continue;
    }
    int next = line_byte(doc, pos + 1);
    if (next == kEndOfLine) return -1;
    if (next == '#' && line_byte(doc, pos + 2) == digit) return pos;
    pos += 2;  // past '~~', past '~#' to the character after it, or past '~' and its follower
  }
}

// The field's text as a file name, NUL-terminated in buffer. Right arrows past the typed name
// turn empty positions into blanks, which belong to no name: trailing blanks are dropped.
using NameBuffer = std::array<char, EntryField::kMaxCapacity + 1>;
const char* file_name(const EntryField& field, NameBuffer& buffer) {
  int length = field.text_length();
  while (length > 0 && field.text[length - 1] == ' ') --length;
  std::copy_n(field.text.begin(), length, buffer.begin());
  buffer[length] = '\0';
  return buffer.data();
}

// Moves the window to a hit of a text search.
Ending show_text_hit(Viewer& v, int start_line, int start_pos, int wrap_limit) {
  SearchString s{v.state.search.text.data(), v.state.search_length};
  if (s.length == 0 || v.state.search.text[0] == 0) return Ending::full_redraw;
  int line = 0, pos = 0;
  if (search(v.doc, start_line, start_pos, wrap_limit, text_test, &s, &line, &pos)) {
    v.state.top_line = line;
    v.state.column_offset = 0;
  }
  return Ending::full_redraw;
}
}  // namespace

bool search(const ManualDocument& doc, int start_line, int start_pos, int wrap_limit,
            LineTest test, const void* context, int* hit_line, int* hit_pos) {
  const int last = line_count(doc) - 1;
  auto try_line = [&](int line, int pos) {
    int hit = test(doc, pos, context);
    if (hit < 0) return false;
    *hit_line = line;
    *hit_pos = hit;
    return true;
  };
  if (start_line >= 0 && start_line <= last) {
    // Only when the line has a character at or after the start position.
    int pos = line_start(doc, start_line);
    int k = 0;
    while (k < start_pos && line_byte(doc, pos) != kEndOfLine) ++k, ++pos;
    if (k == start_pos && try_line(start_line, pos)) return true;
  }
  for (int line = start_line + 1; line <= last; ++line) {
    if (line >= 0 && try_line(line, line_start(doc, line))) return true;
  }
  for (int line = 0; line <= wrap_limit && line <= last; ++line) {
    if (try_line(line, line_start(doc, line))) return true;
  }
  return false;
}

int parse_line_number(const EntryField& field) {
  int k = 0;
  while (k < 3 && field.text[k] == ' ') ++k;
  int number = 0, digits = 0;
  while (k < field.capacity && field.text[k] >= '0' && field.text[k] <= '9') {
    number = number * 10 + (field.text[k] - '0');
    ++digits;
    ++k;
  }
  if (digits == 0) return -1;
  if (k < field.capacity && field.text[k] != ' ' && field.text[k] != 0) return -1;
  return number;
}

Ending go_to_line(Viewer& v) {
  if (ask(v, kLinePrompt, v.state.line_number) != EditEnd::enter) return Ending::full_redraw;
  if (v.state.line_number.text[0] == 0) return Ending::full_redraw;
  int number = parse_line_number(v.state.line_number);
  if (number < 0 || number > line_count(v.doc)) return Ending::full_redraw;
  // No clamp: the chosen line becomes the top line even near the end.
  v.state.top_line = number == 0 ? 0 : number - 1;
  return Ending::full_redraw;
}

Ending find(Viewer& v) {
  EntryField& field = v.state.search;
  if (ask(v, kSearchPrompt, field) != EditEnd::enter) return Ending::full_redraw;
  int length = field.text_length();
  // An empty field, or one with every position filled, is no search string.
  if (length == 0 || length == field.capacity) return Ending::full_redraw;
  for (int k = 0; k < length; ++k) field.text[k] = static_cast<std::uint8_t>(upper(field.text[k]));
  v.state.search_length = static_cast<std::uint16_t>(length);
  return show_text_hit(v, v.state.top_line, v.state.column_offset + 1, v.state.top_line);
}

Ending continue_find(Viewer& v) {
  int next = v.state.top_line + 1;
  return show_text_hit(v, next, 0, next);
}

Ending go_to_bookmark(Viewer& v, char digit) {
  int line = 0, pos = 0;
  if (search(v.doc, v.state.top_line, v.state.column_offset + 1, v.state.top_line, bookmark_test,
             &digit, &line, &pos)) {
    v.state.top_line = line;
    v.state.column_offset = pos - line_start(v.doc, line);
  }
  return Ending::full_redraw;
}

Ending write_out(Viewer& v) {
  EntryField& field = v.state.file_name;
  if (ask(v, kWriteOutPrompt, field) != EditEnd::enter) return Ending::full_redraw;
  NameBuffer name_buffer;
  const char* name = file_name(field, name_buffer);
  if (name[0] == 0) return Ending::full_redraw;
  int handle = v.files.create(name);
  if (handle < 0) handle = v.files.open_existing(name);
  if (handle < 0) return Ending::full_redraw;
  v.files.write(handle, v.doc.text, v.doc.length);
  v.files.close(handle);
  return Ending::full_redraw;
}
