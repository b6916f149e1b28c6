// The viewer's terminal on a Windows console, through the console API. The picture goes out
// with WriteConsoleOutputW: the PC attribute bytes are the console's own cell attributes, and
// each CP437 byte is written as its Unicode glyph. Keys come from ReadConsoleInputW, whose
// virtual scan codes are the PC scan codes the key table uses. The picture sits at the top
// left of the console's window, laid out for the window's height.
// At the end the input mode is put back and the picture and the cursor stay as they are.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "viewer/cp437.h"
#include "viewer/terminal.h"

namespace {

bool is_console(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

// The CP437 byte of a typed character, 0 for one the PC character set lacks.
std::uint8_t cp437_byte(WCHAR typed) {
  if (typed < 0x80) return static_cast<std::uint8_t>(typed);
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (cp437_unicode(static_cast<std::uint8_t>(b)) == static_cast<char32_t>(typed)) {
      return static_cast<std::uint8_t>(b);
    }
  }
  return 0;
}

// Keys that only change others: no key of their own for the viewer.
bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

class ConsoleTerminal final : public Terminal {
 public:
  ConsoleTerminal() = default;
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;
  ~ConsoleTerminal() override { close(); }

  bool open(std::string* error);
  void close() override;

  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) override {
    shadow_.put(row, col, ch, attr);
  }
  Cell cell(int row, int col) const override { return shadow_.cell(row, col); }
  void scroll(Rect rect, int lines, std::uint8_t fill) override {
    shadow_.scroll(rect, lines, fill);
  }
  void set_cursor(int row, int col) override { shadow_.set_cursor(row, col); }
  int cursor_row() const override { return shadow_.cursor_row(); }
  int cursor_col() const override { return shadow_.cursor_col(); }
  void present() override;
  int rows() const override { return shadow_.rows(); }
  int cols() const override { return std::clamp(window_.Right - window_.Left + 1, 1, kScreenCols); }

  Input read(Key& key) override;

 private:
  bool take_window_size();  // true when it changed

  MemScreen shadow_;  // the picture as the viewer drew it
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  DWORD saved_input_mode_ = 0;
  bool open_ = false;
  SMALL_RECT window_{0, 0, kScreenCols - 1, kScreenRows - 1};
  Key repeated_;       // a key held down: given again repeats_ times
  int repeats_ = 0;
};

bool ConsoleTerminal::open(std::string* error) {
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_console(input_) || !is_console(output_)) {
    *error = "standard input and output must be a console";
    return false;
  }
  GetConsoleMode(input_, &saved_input_mode_);
  // Every key as it comes, Ctrl-C too, and the window's size changes.
  SetConsoleMode(input_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  open_ = true;
  take_window_size();
  return true;
}

void ConsoleTerminal::close() {
  if (!open_) return;
  SetConsoleMode(input_, saved_input_mode_);
  open_ = false;
}

bool ConsoleTerminal::take_window_size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output_, &info) == 0) return false;
  const SMALL_RECT old = window_;
  window_ = info.srWindow;
  const int height = window_.Bottom - window_.Top + 1;
  shadow_.set_rows(height);
  return old.Left != window_.Left || old.Top != window_.Top || old.Right != window_.Right ||
         old.Bottom != window_.Bottom;
}

void ConsoleTerminal::present() {
  const int rows = shadow_.rows();
  const int cols = std::clamp(window_.Right - window_.Left + 1, 1, kScreenCols);
  std::vector<CHAR_INFO> cells(static_cast<size_t>(rows * cols));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell cell = shadow_.cell(r, c);
      CHAR_INFO& out = cells[static_cast<size_t>(r * cols + c)];
      out.Char.UnicodeChar = static_cast<WCHAR>(cp437_unicode(cell.ch));
      out.Attributes = cell.attr;  // the PC's attribute is the console's
    }
  }
  SMALL_RECT place{window_.Left, window_.Top, static_cast<SHORT>(window_.Left + cols - 1),
                   static_cast<SHORT>(window_.Top + rows - 1)};
  WriteConsoleOutputW(output_, cells.data(),
                      COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)}, COORD{0, 0},
                      &place);
  const int row = std::clamp(shadow_.cursor_row(), 0, rows - 1);
  const int col = std::clamp(shadow_.cursor_col(), 0, cols - 1);
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(window_.Left + col),
                                          static_cast<SHORT>(window_.Top + row)});
}

Input ConsoleTerminal::read(Key& key) {
  if (repeats_ > 0) {
    --repeats_;
    key = repeated_;
    return Input::key;
  }
  for (;;) {
    INPUT_RECORD event;
    DWORD got = 0;
    if (ReadConsoleInputW(input_, &event, 1, &got) == 0 || got != 1) return Input::closed;
    if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      if (take_window_size()) return Input::resized;
      continue;
    }
    if (event.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = event.Event.KeyEvent;
    if (!k.bKeyDown || is_modifier(k.wVirtualKeyCode)) continue;
    key.ch = k.uChar.UnicodeChar != 0 ? cp437_byte(k.uChar.UnicodeChar) : 0;
    key.scan = static_cast<std::uint8_t>(k.wVirtualScanCode);
    if (key.ch == 0 && key.scan == 0) continue;
    if (k.wRepeatCount > 1) {
      repeated_ = key;
      repeats_ = k.wRepeatCount - 1;
    }
    return Input::key;
  }
}

}  // namespace

std::unique_ptr<Terminal> open_terminal(std::string* error) {
  auto terminal = std::make_unique<ConsoleTerminal>();
  if (!terminal->open(error)) return nullptr;
  return terminal;
}

bool output_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::string unusable_terminal_type() { return ""; }  // every console places the cursor
