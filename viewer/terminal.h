// Terminal: the viewer's Screen and Keyboard on the real terminal, through ncursesw. This is
// the only module that knows about curses. It keeps a copy of the 80x25 picture, so a resize
// repaints it, and shows it at the top left: a larger terminal shows it there, a smaller one
// what fits. CP437 bytes are drawn as their Unicode glyphs in a UTF-8 locale and as ASCII or
// line-drawing characters elsewhere; PC attributes become colour pairs; terminal keys become
// PC (character, scan code) pairs. The alternate screen is not used: the last picture stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard.h"
#include "screen.h"

struct screen;  // curses' SCREEN

class Terminal final : public Screen, public Keyboard {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() override { close(); }

  // Takes over the terminal on standard input and output. False, with a one-line reason,
  // when they are not a terminal or the terminal type cannot be driven.
  bool open(std::string* error);
  // Restores the terminal's modes and leaves the picture and the cursor as they are. When a
  // SIGTERM or SIGHUP ended the run, the process then ends by that signal.
  void close();

  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) override;
  Cell cell(int row, int col) const override { return shadow_.cell(row, col); }
  void scroll(Rect rect, int lines, std::uint8_t fill) override;
  void set_cursor(int row, int col) override { shadow_.set_cursor(row, col); }
  int cursor_row() const override { return shadow_.cursor_row(); }
  int cursor_col() const override { return shadow_.cursor_col(); }
  void present() override;

  bool read(Key& key) override;

 private:
  void paint(int row, int col);
  void repaint_all();
  void mark_end_of_update();  // writes the test build's end-of-update mark; nothing otherwise

  MemScreen shadow_;
  struct screen* screen_ = nullptr;
  bool utf8_ = false;
  int esc_delay_ms_ = 25;
  std::vector<std::uint8_t> input_;  // bytes read, not yet a whole key
};
