// Terminal: the viewer's Screen and Keyboard on the real terminal, and the one thing a platform
// provides for it. A platform file implements open_terminal (terminal_posix.cc: POSIX terminals
// through ncursesw); nothing above this header knows which.
//
// The picture is the viewer's 80 columns at the top left, as many rows high as the terminal:
// Screen::rows() tells the viewer the height to lay out for; a narrower terminal shows the
// columns that fit. A resize comes to the viewer as Input::resized. CP437 bytes are drawn as
// their glyphs, PC attributes in the terminal's colours, and terminal keys arrive as PC
// (character, scan code) pairs. The last picture stays on the terminal when the viewer ends.
#pragma once

#include <memory>
#include <string>

#include "viewer/keyboard.h"
#include "viewer/screen.h"

class Terminal : public Screen, public Keyboard {
 public:
  // Restores the terminal's modes and leaves the picture and the cursor as they are. When a
  // signal asked the run to end, the process then ends by that signal.
  virtual void close() = 0;
};

// Takes over the terminal on standard input and output. Null, with a one-line reason, when
// they are not a terminal or the terminal cannot be driven.
std::unique_ptr<Terminal> open_terminal(std::string* error);

// Whether standard output is a terminal; when it is not, the manual goes out as plain text.
bool output_is_terminal();

// Why the terminal on standard output cannot show the viewer (its type is unknown, or it cannot
// place the cursor, as TERM=dumb), or empty when it can; the manual then goes out as plain text.
std::string unusable_terminal_type();
