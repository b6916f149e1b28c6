/*
 * Lets a test play a whole viewer session in memory and then inspect it. Scripted events leave the
 * front of a queue as they are read, and a resize changes the screen's height before it is
 * reported, so the reader finds the new size in place. Cell writes and scrolls are noted and
 * passed on to MemScreen, and a present closes one record and starts the next. File calls are
 * logged as strings, with the written bytes gathered apart.
 */
#include "viewer/test_support.h"

#include <cstdio>

TestDocument::TestDocument(std::string t) : text(std::move(t)) {
  table = make_line_table(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The pointers lead into this object's own text and table, so neither may change afterwards.
  // Both sizes are cut to 16 bits, so a text must stay below 65536 bytes.
  doc = ManualDocument{static_cast<std::uint16_t>(text.size()),
                       static_cast<std::uint16_t>(table.size()), table.data(),
                       reinterpret_cast<const std::uint8_t*>(text.data())};
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string numbered_lines(int n) {
  std::string s;
  char buf[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "line %04d\r\n", i);
    s += buf;
  }
  return s;
}

Key key_char(char c) {
  auto b = static_cast<std::uint8_t>(c);
  return Key{b, us_scan_code(b)};
}
Key key_scan(std::uint8_t s) { return Key{0, s}; }

Input ScriptedKeyboard::read(Key& key) {
  if (events_.empty()) return Input::closed;
  Event e = events_.front();
  events_.pop_front();
  // Zero rows marks a key event, so a scripted resize to 0 rows would come out as an empty key.
  if (e.rows != 0) {
    if (screen_ != nullptr) screen_->set_rows(e.rows);
    return Input::resized;
  }
  key = e.key;
  return Input::key;
}

void ScriptedKeyboard::add(std::initializer_list<Key> ks) {
  for (Key k : ks) add(k);
}

void ScriptedKeyboard::type(const std::string& s) {
  for (char c : s) add(key_char(c));
}

void CountingScreen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  current.rows.push_back(row);
  MemScreen::put(row, col, ch, attr);
}

void CountingScreen::scroll(Rect rect, int lines, std::uint8_t fill) {
  ++current.scrolls;
  MemScreen::scroll(rect, lines, fill);
}

void CountingScreen::present() {
  last = current;
  current = Drawing{};
}

int FakeFiles::create(const char* name) {
  calls.push_back(std::string("create ") + name);
  return create_fails ? -1 : 3;
}
int FakeFiles::open_existing(const char* name) {
  calls.push_back(std::string("open ") + name);
  return open_fails ? -1 : 4;
}
void FakeFiles::write(int, const std::uint8_t* data, std::size_t length) {
  calls.push_back("write " + std::to_string(length));
  written.append(reinterpret_cast<const char*>(data), length);
}
void FakeFiles::close(int) { calls.push_back("close"); }

std::string row_text(const Screen& screen, int row) {
  std::string s;
  for (int col = 0; col < kScreenCols; ++col) {
    std::uint8_t ch = screen.cell(row, col).ch;
    s += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return s;
}

std::string ViewerRig::row(int r) const { return row_text(screen, r); }

std::string ViewerRig::status_digits() const {
  // At full width the position starts at column 63 and takes 16 cells; column 79 after it is a
  // blank.
  return row(viewer.layout.status_row).substr(63, 16);
}
