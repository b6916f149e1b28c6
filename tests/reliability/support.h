// The reliability suite's fixtures over tests/support: FileExpress sources of any size and
// the table records they must become, the engine's table as the engine and python3-dbfread
// see it, and the fault sweeps' kinds of failure over the real OS.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/field_def.h"
#include "engine/os.h"
#include "tests/support/engine_support.h"
#include "tests/support/fault_os.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& bytes);
int open_descriptors();  // of this process

// A FileExpress database of four fields (NAME C 20, QTY N 6, SINCE D 8, NOTE C 30): the
// header text and the data records, each record_size + 1 bytes, all drawn from a seed.
struct Source {
  std::string hdr;
  std::vector<std::string> records;
  int record_size = 64;
  std::string dta() const;
  // Table record i as the converter must write it: a blank deletion flag, then the fields.
  std::string table_record(size_t i) const { return " " + records[i].substr(0, record_size); }
};
Source make_source(int count, uint32_t seed);
void write_source(const std::string& dir, const std::string& base, const Source& source);

// Bytes 4 to 7 of a table file, or -1 when it is shorter.
int64_t header_count(const std::string& table_path);

// Opens the table with the engine on the real OS and checks it against the source: the
// header count equals the records d3open keeps, and every one of them equals its source
// record. Returns "" or what is wrong. *kept receives the count.
std::string check_with_engine(const std::string& table_path, const Source& source, int32_t* kept);

// python3-dbfread reads each table (raw bytes) and compares it with the .dta records:
// "" when every table reads, holds exactly `expected` records (the header count) and each
// equals its source record; else the script's complaint. dbfread reads up to the first
// end-of-file byte, whatever the count says: with at_least (a table as a killed writer left
// it, before any repair) it may read more records than `expected`, each whole and equal to
// its source.
struct DbfreadCase {
  std::string table;
  std::string dta;
  int64_t expected;
  bool at_least = false;
};
std::string check_with_dbfread(const std::vector<DbfreadCase>& cases, int record_size);

// The real OS with a fixed date and a clock that stands still, under the fault decorator
// (tests/support/fault_os.h).
extern OsDate fault_date;
const OsOps* faulty_os();

// The faults of the sweeps, from the k-th counted call (from 1) of any kind. error: the call
// fails outright; partial: reads and writes come one byte short, creates and removes are
// denied, locks find the range held; lasting: as error, for that call and every one after.
enum class FaultKind { error, partial, lasting };
void plan_faults(FaultKind kind, long fail_at);
