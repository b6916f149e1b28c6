// The append protocol's steps (engine/d3append.h).
#include "engine/d3append.h"

#include <cstdio>

#include "engine/dbf_format.h"
#include "engine/error_report.h"
#include "engine/file_access.h"
#include "engine/os.h"

int64_t d3record_offset(const DataFile* table, int32_t n) {
  // Records are numbered from 1, so record 1 starts right at header_length. Widening before the
  // multiplication keeps offsets beyond 2 GiB from overflowing.
  return int64_t{table->header_length} + (int64_t{n} - 1) * table->record_length;
}

int32_t d3records_on_file(const DataFile* table) {
  int64_t length = f3length(table->handle);
  if (length < 0) {
    e3report(ErrorCode::overwritten_memory, nullptr);
    return -1;
  }
  // The division drops the end-of-file byte and any torn tail: 331 bytes after the header, at 110
  // a record, give 3.
  int64_t records = (length - table->header_length) / table->record_length;
  if (records < 0) return 0;  // cut short by another program
  // Record numbers are 32 bits, so a longer file is capped rather than wrapped.
  return records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
}

void d3report_record(ErrorCode code, const DataFile* table, const char* label, int32_t n) {
  char number[16];
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(n));
  e3report(code, table->file_name, label, number, nullptr);
}

int d3end_after(DataFile* table, int32_t records) {
  const int64_t end = int64_t{table->header_length} + int64_t{records} * table->record_length;
  // The length is set first: whatever lay beyond is gone before the end byte goes into the last
  // position.
  if (f3set_length(table->handle, end + 1) != 0) return -1;
  return f3write(table->handle, end, &kFileEnd, 1) == 1 ? 0 : -1;
}

int d3write_count(DataFile* table, int32_t records) {
  uint8_t count[4];
  put32(count, static_cast<uint32_t>(records));
  if (f3write(table->handle, kCountOffset, count, 4) == 4) return 0;
  e3report(ErrorCode::writing_file, table->file_name, "Record Count Bytes.", nullptr);
  return -1;
}

void d3take_back(DataFile* table, int32_t records) {
  uint8_t count[4];
  put32(count, static_cast<uint32_t>(records));
  // Leaves before the file is touched: cutting it now could leave a count larger than the records
  // present.
  if (f3write(table->handle, kCountOffset, count, 4) != 4) return;
  // Written here as well as in d3end_after, which gives up before its own write if the length
  // cannot be set; scanning readers then still find the end.
  const int64_t end = int64_t{table->header_length} + int64_t{records} * table->record_length;
  (void)f3write(table->handle, end, &kFileEnd, 1);
  (void)d3end_after(table, records);
}

void d3stamp_date(DataFile* table) {
  const OsDate today = os_ops->local_date();
  table->update_date[0] = today.year;
  table->update_date[1] = today.month;
  table->update_date[2] = today.day;
}
