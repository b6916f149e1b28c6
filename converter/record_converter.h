// The record conversion loop: turns BASE.dta, records of the field table's record size plus
// one byte, into the records of a new table BASE.DBF. 0x5C as a record's first byte ends the
// data, 0xFE skips the record. Shows a running count and lets the user abort with Esc, Y.
// Uses the table engine to create the table, append and, on an abort, close.
#pragma once

#include <cstdint>
#include <cstdio>

#include "converter/console.h"
#include "converter/value_check.h"
#include "converter/warnings.h"
#include "converter/run.h"
#include "engine/data_file.h"

// How often, at most, the loop looks for a key and shows the count on a terminal. Always
// also after the first record.
constexpr uint64_t kPaceMs = 20;

// Where one field's bytes go: from its place in the data record (by the header's widths) to
// its place in the table record (by the table's own field list). Bytes are copied as they
// are, blank-filled when the table field is the longer; a numeric value that the table holds
// in fewer bytes than the header gave it is fitted instead (fit_number_into).
struct FieldCopy {
  int from;
  int from_length;
  int to;
  int to_length;
  bool fit_number;
};

struct RecordPlacement {
  FieldCopy copies[kMaxFields];
  int count;
};

// The placement of every field of `table` in `open_table`. Never reaches past either record.
RecordPlacement place_fields(const FieldTable& table, const DataFile& open_table);

// A numeric value of `length` bytes in `to_length` bytes: the blanks around it dropped and the
// rest right-aligned, or all asterisks when it is still too long, the dBASE sign of a number
// that does not fit.
void fit_number_into(const char* value, int length, char* field, int to_length);

// Builds one table record from one data record.
void fill_record(const RecordPlacement& placement, const char* data, char* record);

// What one conversion works on: the database's base name, the field table the header loader
// filled, where keys come from, where its lines go and where the warnings about what readers
// get wrong go (none when null): the fields, and the table once it is larger than
// large_table_bytes (warnings.h; tests give a smaller size). `values`, when not null, is
// prepared for the new table and looks at every record appended (value_check.h); its
// warnings are the caller's to write, after the outcome line.
// show_count false leaves out the "\rRecord N" counter, and only it: every other byte
// written is the same.
struct Conversion {
  const char* base_name;
  const FieldTable* table;
  Console* console;
  FILE* out;
  FILE* warnings;
  int64_t large_table_bytes = kReadersLargestTable;
  ValueCheck* values = nullptr;
  bool show_count = true;
};

// What a conversion leaves open when it ends: the data file after a completed run, the
// table after a completed run or a failed append, and the block the data file is read into
// in large reads. The program lets its end close them; tests and fuzzing call
// close_left_open.
struct LeftOpen {
  FILE* data_file = nullptr;
  int16_t table = -1;  // the table's handle, or -1
  char data_block[1 << 18];

  LeftOpen() = default;
  LeftOpen(const LeftOpen&) = delete;
  LeftOpen& operator=(const LeftOpen&) = delete;
};

// Converts conversion.base_name + ".dta" into a new table, with its code-page file beside
// it (code_page_file.h): failed, completed, or aborted by the user. What it leaves open is
// recorded in *left_open, which must hold nothing open when it is called.
RunOutcome convert_records_with(const Conversion& conversion, LeftOpen* left_open);

// Closes the table (when it is still open) and the data file a conversion left open.
void close_left_open(LeftOpen* left_open);

// The program's conversion: the run-wide base name and field table, the system console and
// standard output; what it leaves open stays open until the program ends.
RunOutcome convert_records();

// The program's warnings about the values of its conversion's table (value_check.h), on
// standard error; nothing when no table was made.
void warn_about_values();
