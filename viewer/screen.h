// Screen: the viewer's text screen of PC cells (a CP437 character and a PC attribute,
// background in the high nibble), 80 columns by as many rows as the terminal has (the PC's
// 25, or more, or fewer), a cursor, and rectangle scroll or clear. The viewer's logic draws
// only through this interface; a platform's terminal implements it. MemScreen is the plain
// in-memory form: the tests' screen, and a terminal's copy of the picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kScreenRows = 25;  // the PC's text screen
inline constexpr int kScreenCols = 80;
// The most rows a terminal can report (its height is 16 bits).
inline constexpr int kMaxScreenRows = 0xFFFF;

struct Cell {
  std::uint8_t ch = 0;
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Rect {
  int top, left, bottom, right;  // inclusive
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Writes one cell; positions outside the screen are ignored.
  virtual void put(int row, int col, std::uint8_t ch, std::uint8_t attr) = 0;
  virtual Cell cell(int row, int col) const = 0;
  // Moves the rectangle's rows up by `lines` (down when negative), filling the rows left
  // behind with blanks in `fill`; lines = 0, or a count of the rectangle's height or more,
  // clears it.
  virtual void scroll(Rect rect, int lines, std::uint8_t fill) = 0;
  virtual void set_cursor(int row, int col) = 0;
  virtual int cursor_row() const = 0;
  virtual int cursor_col() const = 0;
  // The picture is complete: make it visible. Called before every wait for a key.
  virtual void present() = 0;
  // The rows the screen shows, 1 to kMaxScreenRows; cells of rows beyond are not seen.
  virtual int rows() const = 0;
  // The columns of the picture the screen shows, 1 to kScreenCols: a narrower terminal shows
  // the first ones.
  virtual int cols() const { return kScreenCols; }
};

class MemScreen : public Screen {
 public:
  explicit MemScreen(int rows = kScreenRows) { set_rows(rows); }
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) override;
  Cell cell(int row, int col) const override;
  void scroll(Rect rect, int lines, std::uint8_t fill) override;
  void set_cursor(int row, int col) override;
  int cursor_row() const override { return cursor_row_; }
  int cursor_col() const override { return cursor_col_; }
  void present() override {}
  int rows() const override { return rows_; }
  int cols() const override { return cols_; }
  // A screen as narrow as a terminal of that width (clamped to 1..kScreenCols); its cells
  // stay 80 columns wide, seen or not.
  void set_cols(int cols);
  // A screen of another height, as a terminal of that size gives (clamped to
  // 1..kMaxScreenRows). At least the PC's 25 rows are kept, seen or not.
  void set_rows(int rows);

 private:
  bool holds(int row, int col) const;

  std::vector<std::array<Cell, kScreenCols>> cells_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  int rows_ = kScreenRows;
  int cols_ = kScreenCols;
};
