// The one-line entry field editor used by go to line, find and write-out: overwrite or insert
// typing, cursor keys, Del and Backspace, Home and End to empty the field, Enter and Esc.
#pragma once

#include "viewer.h"

enum class EditEnd { Enter, Esc, Closed };

// Edits the field from the cursor's cell, which is its first cell. Esc empties the field;
// Enter keeps it. Closed when the keyboard is gone.
EditEnd edit_field(Viewer& v, EntryField& field);
