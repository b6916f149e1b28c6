// The viewer's context, as every layer of it sees it: the document, the state, the screen,
// the keyboard, the files and the screen's layout; and how a command hands control back to
// the main loop. Plain data: the drawing (display.h), the moves (scrolling.h), the commands
// (commands.h) and the main loop (viewer.h) all work on it.
#pragma once

#include "viewer/document.h"
#include "viewer/keyboard.h"
#include "viewer/layout.h"
#include "viewer/output_files.h"
#include "viewer/screen.h"
#include "viewer/state.h"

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
enum class Ending { full_redraw, status_redraw, key_wait, quit };
