// The viewer's top: the key table of the main loop and the loop itself. It works on any
// ManualDocument and reaches the screen, the keyboard and the files only through the
// interfaces in display.h, so that every key can be played against an in-memory screen. The
// moves are in scrolling.h, the commands that ask for input in commands.h.
#pragma once

#include "display.h"

// Runs the viewer until Esc (returns 0) or until the keyboard is gone (returns 1).
int run_viewer(Viewer& v);
