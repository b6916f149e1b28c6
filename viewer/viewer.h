// The viewer's main loop with its key table. It works on any ManualDocument and reaches the
// screen, the keyboard and the files only through their interfaces (context.h), so that every
// key can be played against an in-memory screen. The drawing is in display.h, the moves in
// scrolling.h, the commands that ask for input in commands.h.
#pragma once

#include "viewer/context.h"

// Runs the viewer until Esc (returns 0) or until the keyboard is gone (returns 1).
int run_viewer(Viewer& v);
