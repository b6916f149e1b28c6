// Fuzz target: d3open on arbitrary table bytes, then d3read of every record it counts, one
// past the end, a rewrite of the first record and one append, and d3close; the table then
// opens again with one record more. The table lives in the in-memory file system, so a header
// that asks the length repair for a huge file meets a full disk instead.
#include "engine/engine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr size_t kMaxTableBytes = 64 * 1024;
}

int fuzz_table_read(const uint8_t* data, size_t size) {
  mem_os::install(kMaxTableBytes);
  mem_os::put_file("T.DBF", data, size);
  int16_t handle = d3open("t");
  if (handle >= 0) {
    const DataFile* table = d3current();
    fuzz_check(table != nullptr && d3reclen() == table->record_length, "the table is current");
    int32_t records = d3reccount();
    // The length repair leaves exactly the header's count on file; a table without fields
    // may count its end byte as one more.
    if (table->record_length > 1) {
      fuzz_check(records == table->header_record_count, "the repair keeps the header's count");
    } else {
      fuzz_check(records == table->header_record_count || records == table->header_record_count + 1,
                 "a table without fields keeps its count");
    }
    for (int32_t n = 1; n <= records; ++n) fuzz_check(d3read(n) == 0, "every counted record reads");
    fuzz_check(d3read(records + 1) == 1, "the record past the end does not exist");
    bool appended = false;
    if (table->record_length > 1) {
      if (records > 0) fuzz_check(d3write(1) == 0, "the first record can be rewritten");
      appended = d3write(0) == 0;  // a full disk may refuse it, with a report
    }
    fuzz_check(d3close() == 0, "the table closes");
    if (appended) {
      fuzz_check(d3open("t") >= 0, "the table opens again after an append");
      fuzz_check(d3reccount() == records + 1, "the append is counted once");
      fuzz_check(d3read(records + 1) == 0, "the appended record reads");
      fuzz_check(d3close() == 0, "the table closes again");
    }
  }
  fuzz_check(mem_os::open_descriptors() == 0, "no file is left open");
  reset_engine();
  return 0;
}
