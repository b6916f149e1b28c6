// Run-wide storage of the program qordan: the base name taken from the command line and the
// field table the header loader fills, each living for the whole run. The entry writes the
// base name, the loader the field table; the conversion is handed both (record_converter.h).
#pragma once

#include <cstdint>

#include "engine/field_def.h"

constexpr int kBaseNameSize = 200;      // the base name buffer, terminator included
constexpr int kMaxBaseNameLength = 75;  // so that base name + ".hdr" fits a path of 80 bytes
constexpr int kPathSize = 80;
constexpr int kMaxFields = 256;
constexpr int kRecordBufferSize = 4096;
constexpr int kMaxRecordSize = kRecordBufferSize - 1;  // a data record is record size + 1 bytes

// How a run ends, as the conversion loop returns it; the entry prints its outcome line and
// gives its exit status. The numbers are the outcomes' own of old (-1, -2, 10).
enum class RunOutcome : int16_t { failed = -1, completed = -2, aborted = 10 };

struct FieldTable {
  FieldDef fields[kMaxFields];  // in header order; offset is left 0
  int16_t field_count;          // as read from the header
  int16_t record_size;          // sum of the widths; a data record is one byte longer
};

extern char base_name[kBaseNameSize];
extern FieldTable field_table;
// Whether the run writes the record counter: not with -q (--quiet), whose lines are the rest.
extern bool show_record_count;
