// The converter's lines on standard error that say what its standard-output lines leave
// unsaid: why a file could not be opened, in the system's words, and what to type where the
// base name was given as tab completion gives it (with .hdr, with a point, in another case)
// or looks like an option. Each is one line, "qordan: ...". They are kept for the end of the
// run, after the outcome line: the converter's lines end without a line feed, so a line
// written at once would run on from one of them on a terminal.
#pragma once

#include <string>

// "qordan: PATH: REASON", REASON the text of errno value `error` (for a name that Windows
// takes for a device, that it does so).
void note_reason(const char* path, int error);

// The line for a base name whose BASE.hdr could not be opened, `error` the errno of the open:
// what to type, where an existing header shows what was meant; where the name starts with
// '-', the options; else the system's reason.
void note_header_not_opened(const char* base, int error);

// The lines noted so far, each ended by a line feed; they are forgotten.
std::string take_notes();
