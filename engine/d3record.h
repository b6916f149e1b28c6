// What the d3 modules share of record access (engine/d3record.cc) beyond engine/engine.h:
// where a record lies, how many are on file, and the report that names a record. The rounds
// of the append batch use them.
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/e3.h"

// Where record n of the table starts.
[[nodiscard]] int64_t d3record_offset(const DataFile* table, int32_t n);
// Records on file, from the file length: -1 after reporting 950 when the length is unknown.
[[nodiscard]] int32_t d3records_on_file(const DataFile* table);
// Reports code with the table's name, label and n in decimal.
void d3report_record(ErrorCode code, const DataFile* table, const char* label, int32_t n);
