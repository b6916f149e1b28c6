// The viewer: its screen layout, line drawing with the markup, the key table of the main loop,
// scrolling and quitting. It works on any ManualDocument and draws only through Screen, reads
// only through Keyboard and writes files only through OutputFiles, so that every key can be
// played against an in-memory screen. The commands that ask for input live in commands.h.
#pragma once

#include <array>
#include <cstdint>

#include "document.h"
#include "keyboard.h"
#include "output_files.h"
#include "screen.h"
#include "state.h"

struct Viewer {
  const ManualDocument& doc;
  ViewerState& state;
  Screen& screen;
  Keyboard& keys;
  OutputFiles& files;
  bool keyboard_closed = false;  // set when a key read fails; the run then ends
};

// How a command hands control back to the main loop.
enum class Ending { FullRedraw, StatusRedraw, KeyWait, Quit };

inline constexpr std::uint8_t kNoticeAttr = 0x0F;
inline constexpr std::uint8_t kFieldAttr = 0x70;
inline constexpr int kWindowTop = 1;
inline constexpr int kWindowBottom = 23;
inline constexpr int kStatusRow = 24;
inline constexpr int kMaxColumnOffset = 1020;

// The notice line and the status line, 80 bytes each, byte k for column k.
extern const std::array<std::uint8_t, kScreenCols> kNoticeLine;
std::array<std::uint8_t, kScreenCols> status_line(int top_line, int column_offset);

// Runs the viewer until Esc (returns 0) or until the keyboard is gone (returns 1).
int run_viewer(Viewer& v);

// Steps of the main loop, for the commands.
void clear_window_and_notice(Viewer& v);  // step 1
void draw_window(Viewer& v);              // step 2
void draw_status(Viewer& v);              // step 3; leaves the cursor at row 24, column 79
bool wait_key(Viewer& v, Key& key);       // present the picture and read a key
void set_starting_colour(Viewer& v);

// Draws one stored line from pos on row, with the markup; at most 80 cells.
void draw_line(Viewer& v, int row, int pos);

// Writes console text from the cursor: CR to column 0, LF one row down, other bytes keep the
// attribute of the cell they land on.
void write_console(Screen& screen, const char* text);

int last_line(const Viewer& v);  // line count - 1
