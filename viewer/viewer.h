// The viewer: its context (the document, the state, the screen, the keyboard, the files and
// the screen's layout), how a command hands control back to the main loop, and the main loop
// with its key table. It works on any ManualDocument and reaches the screen, the keyboard and
// the files only through their interfaces, so that every key can be played against an
// in-memory screen. The drawing is in display.h, the moves in scrolling.h, the commands that
// ask for input in commands.h.
#pragma once

#include "document.h"
#include "keyboard.h"
#include "layout.h"
#include "output_files.h"
#include "screen.h"
#include "state.h"

struct Viewer {
  const ManualDocument& doc;
  ViewerState& state;
  Screen& screen;
  Keyboard& keys;
  OutputFiles& files;
  Layout layout = layout_for_rows(screen.rows());
  bool keyboard_closed = false;  // set when a key read fails; the run then ends
};

// How a command hands control back to the main loop.
enum class Ending { FullRedraw, StatusRedraw, KeyWait, Quit };

// Runs the viewer until Esc (returns 0) or until the keyboard is gone (returns 1).
int run_viewer(Viewer& v);
