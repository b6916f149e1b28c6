// The append protocol's layer, written once: where a record lies, how many are on file, the
// report that names a record, and the steps of an append. d3write (d3record.cc), the rounds
// of the append batch (d3batch.cc) and the repair at open (d3open.cc) stand on it, each with
// the table's header byte held in its own way. The bytes are the protocol's: the records
// from the old end-of-file byte on, 0x1A after the last, then the count in bytes 4 to 7.
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/error_report.h"

// Where record n of the table starts.
[[nodiscard]] int64_t d3record_offset(const DataFile* table, int32_t n);
// Records on file, from the file length: -1 after reporting 950 when the length is unknown.
[[nodiscard]] int32_t d3records_on_file(const DataFile* table);
// Reports code with the table's name, label and n in decimal.
void d3report_record(ErrorCode code, const DataFile* table, const char* label, int32_t n);

// Makes the file end after `records` whole records with the end-of-file byte: cut back to
// there (a torn tail goes) or extended with zero bytes, then 0x1A written there, so that no
// reader that scans to that byte takes torn bytes for a record. 0, or -1 unreported: each
// caller reports its own failure.
[[nodiscard]] int d3end_after(DataFile* table, int32_t records);

// Writes `records` as the header's record count: 0, or -1 after reporting 160 with
// "Record Count Bytes.".
[[nodiscard]] int d3write_count(DataFile* table, int32_t records);

// Takes back records appended after the first `records` whose count did not reach the file
// (or only part of it), so that no reader sees records the header does not count and no
// appender that numbers by the count writes over them: the count `records` goes back
// first, then the end-of-file byte over the first taken record's flag, then the file is cut
// to end there. Where the count cannot be written back, the records stay (whole; the count
// on file unknown). Unreported: the caller has reported the failure.
void d3take_back(DataFile* table, int32_t records);

// A record was written: update_date <- the local date, for d3close to write back.
void d3stamp_date(DataFile* table);
