// The FileExpress header loader: reads BASE.hdr as DOS text (CR LF read as LF, 0x1A ends
// the text) with the C library's formatted input and fills the field table with dBASE names,
// type letters, widths and decimals. It prints its progress and its own failure lines; the
// entry prints the outcome lines. Nothing is written past a buffer, however long the name
// or a line: over-long names and lines, numbers out of range and a file longer than the
// largest header are refused with a line of their own.
#pragma once

#include <cstdio>
#include <string>

#include "converter/run.h"

// Loads base_name + ".hdr" into field_table, printing to standard output. 0 when every field
// was loaded, -1 otherwise.
int load_header();

// The same for any base name, table and output stream. Where the header cannot be opened or
// read, a line on why, or on what to type, is noted for the end of the run (failure_notes.h).
int load_header_from(const char* base, FieldTable* table, FILE* out);

// The bytes of a DOS text file as a text-mode read gives them: each CR LF pair becomes one
// LF and the text ends before the first 0x1A. A lone CR stays. In place, or as a copy.
void to_dos_text(std::string* bytes);
std::string dos_text(const std::string& raw);

// One header name line made fit for a dBASE field name: blanks at its end stay as they
// are; before them every character other than 0-9, A-Z and a-z becomes '_'.
void sanitise_name(char* line);
