// Reading, rewriting and appending records of the current table, and the small queries.
#include <cstring>

#include "engine/d3append.h"
#include "engine/d3batch.h"
#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/file_access.h"
#include "engine/os.h"

int d3read(int32_t n) {
  DataFile* table = d3current_or_report();
  if (table == nullptr || d3round(table) != 0) return -1;
  int32_t records = n > 0 ? d3records_on_file(table) : 0;
  if (records < 0) return -1;
  if (n <= 0 || n > records) {
    std::memset(table->record, ' ', table->record_length);
    return 1;
  }
  if (d3lock(n, 1) != 0) return -1;
  if (f3read(table->handle, d3record_offset(table, n), table->record, table->record_length) !=
      table->record_length) {
    d3report_record(ErrorCode::reading_file, table, "Record: ", n);
    return -1;
  }
  table->current_record = n;
  return 0;
}

int d3write(int32_t n) {
  DataFile* table = d3current_or_report();
  if (table == nullptr || d3round(table) != 0) return -1;
  bool append = n <= 0;
  if (!append) {
    int32_t records = d3records_on_file(table);
    if (records < 0) return -1;
    append = n > records;
  }
  if (append) {
    if (d3lock(0, 1) != 0) return -1;
    int32_t records = d3records_on_file(table);  // counted under the header lock
    if (records < 0) {
      (void)d3unlock(0);
      return -1;
    }
    n = records + 1;
  } else if (d3lock(n, 1) != 0) {
    (void)d3unlock(0);
    return -1;
  }

  table->current_record = n;
  // An append writes the record and the end-of-file byte in one go, from the spare byte
  // that follows the record buffer.
  int32_t size = table->record_length + (append ? 1 : 0);
  if (append) table->record[table->record_length] = static_cast<char>(kFileEnd);
  int64_t written = f3write(table->handle, d3record_offset(table, n), table->record, size);
  table->record[table->record_length] = 0;
  if (written != size) {
    // A torn append (a full disk) is taken back while the header byte is still held.
    if (append && written > 0) (void)d3end_after(table, n - 1);
    (void)d3unlock(0);
    d3report_record(ErrorCode::writing_file, table, "Record Number:", n);
    return -1;
  }
  if (append && d3write_count(table, n) != 0) {
    d3take_back(table, n - 1);  // while the header byte is still held
    (void)d3unlock(0);
    return -1;
  }
  // The record is on file; a header byte left held would still shut every other program
  // out of appending, so a failed release fails the append.
  int released = append ? d3unlock(0) : 0;
  d3stamp_date(table);
  return released;
}

int32_t d3reccount() {
  DataFile* table = d3current();
  return table == nullptr ? -1 : d3records_on_file(table);
}

int32_t d3recno() {
  DataFile* table = d3current();
  return table == nullptr || table->current_record <= 0 ? 0 : table->current_record;
}

char* d3record() {
  DataFile* table = d3current();
  return table == nullptr ? nullptr : table->record;
}

int d3reclen() {
  DataFile* table = d3current();
  return table == nullptr ? -1 : table->record_length;
}
