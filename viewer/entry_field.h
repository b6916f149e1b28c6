// The one-line entry field editor used by go to line, find and write-out: overwrite or insert
// typing, cursor keys, Del and Backspace, Home and End to empty the field, Enter and Esc.
// It draws through the drawing layer and knows nothing of the commands that use it.
#pragma once

#include "viewer/display.h"

enum class EditEnd {
  enter,    // the text stays
  esc,      // the field has been emptied
  closed,   // the keyboard is gone
  resized,  // the screen changed size: the caller draws it again and resumes the edit
};

// Edits the field from the cursor's cell, which is its first cell. *position is where in the
// field the cursor stands: 0 for a new edit, and kept from an edit that ended resized, so that
// calling again from the field's new first cell goes on where it was. Without one, 0.
EditEnd edit_field(Viewer& v, EntryField& field, int* position = nullptr);
