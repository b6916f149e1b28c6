// The viewer's commands that ask for input or search: go to a line number (N), find (F) and
// continue (C), go to a bookmark (F1-F10), write the manual out (T). Each ends with a full
// redraw; input that cannot be used changes nothing and shows no message. They draw through
// the drawing layer and edit through the entry field; the key table calls them.
#pragma once

#include "viewer/display.h"

Ending go_to_line(Viewer& v);
Ending find(Viewer& v);
Ending continue_find(Viewer& v);
Ending go_to_bookmark(Viewer& v, char digit);
Ending write_out(Viewer& v);

// A test applied to one line from a position: the hit's position, or -1.
using LineTest = int (*)(const ManualDocument& doc, int pos, const void* context);

// Searches the start line from start_pos bytes into it, the lines after it, then from line 0
// up to and including wrap_limit. The first hit: its line and position, or false.
bool search(const ManualDocument& doc, int start_line, int start_pos, int wrap_limit,
            LineTest test, const void* context, int* hit_line, int* hit_pos);

// The parsed number of the line-number field, or -1 when it does not parse.
int parse_line_number(const EntryField& field);
