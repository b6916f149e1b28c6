// Markup: how the viewer reads the markup in a stored line - a colour code (a tilde and two
// hexadecimal digits), a literal tilde (two tildes), a bookmark (a tilde, '#' and any one
// character) - one step at a time. The screen's line drawing and the plain-text output both
// read lines through it, so the two show the text alike.
#pragma once

#include <cstdint>

#include "viewer/document.h"

struct MarkupStep {
  enum Kind {
    end,     // a CR, an LF or the end of the text: the line ends here
    glyph,   // value is a character to show in one cell
    colour,  // value is the new drawing colour
    nothing  // markup that shows nothing (a bookmark, a tilde that vanishes)
  };
  Kind kind;
  std::uint8_t value;
  int next;  // where the following step begins
};

// The step that the stored bytes at pos make.
MarkupStep markup_step(const ManualDocument& doc, int pos);
