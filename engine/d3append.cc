// The append protocol's steps (engine/d3append.h).
#include "engine/d3append.h"

#include "engine/dbf_format.h"
#include "engine/e3.h"
#include "engine/f3.h"
#include "engine/os.h"

int d3end_after(DataFile* table, int32_t records) {
  const int64_t end = int64_t{table->header_length} + int64_t{records} * table->record_length;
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
  if (f3write(table->handle, kCountOffset, count, 4) != 4) return;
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
