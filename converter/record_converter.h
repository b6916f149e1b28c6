// The record conversion loop: turns BASE.dta, records of the field table's record size plus
// one byte, into the records of a new table BASE.DBF. 0x5C as a record's first byte ends the
// data, 0xFE skips the record. Shows a running count and lets the user abort with Esc, Y.
// Uses the table engine to create the table, append and, on an abort, close.
#pragma once

#include <cstdint>
#include <cstdio>

#include "converter/console.h"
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

// Converts base_name + ".dta" with the system console and standard output: -1 failed,
// -2 completed, 10 aborted by the user.
int convert_records();

// The same with any console and output stream.
int convert_records_with(Console& console, FILE* out);
