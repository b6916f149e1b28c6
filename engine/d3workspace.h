// The engine's workspace: the pool of open tables and the globals every table routine
// shares. Set up once, by the first table creation or opening, and kept until the program
// ends. It is the registry only: it never opens or closes a table. Only the d3 modules (and
// tests) include this; the converter uses engine/engine.h.
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/e3.h"

// One element of data_pool: the pool's link words, then the table's record. The compiler
// aligns `file` behind the links, so every element of the block stays 8-byte aligned.
struct DataFileElement {
  int16_t next;
  int16_t prev;
  DataFile file;
};

extern int16_t engine_fresh;   // nonzero until d3init has run (whatever its outcome)
extern char* data_pool;        // element 0 of the pool of DataFileElement; null until set up
extern int16_t current_table;  // table the record routines act on, -1 for none
extern int16_t last_opened;    // last element of the open-table chain, -1 for none

// Gives the pool back and marks the workspace fresh, so that the next creation or opening
// sets it up again. REQUIRES: no table open (d3reset closes them first).
void d3forget();

// d3init_sized(10).
int d3init();
// Sets up the workspace with room for `tables` open tables before the pool grows.
// 0, or -1 when the workspace exists already (nothing changes) or the pool cannot be made.
int d3init_sized(int16_t tables);

// Sets the workspace up when still fresh. 0 when a pool is there; -1 otherwise, after
// reporting 240 "No Open Database" when an earlier set-up left no pool.
int d3ready();

// The DataFile of an open table's handle. REQUIRES: data_pool set up, handle in use.
DataFile* d3table(int16_t handle);

// The current table, or null after reporting 240 "No Open Database".
DataFile* d3current_or_report();

// Where record n of the table starts.
int64_t d3record_offset(const DataFile* table, int32_t n);
// Records on file, from the file length: -1 after reporting 950 when the length is unknown.
int32_t d3records_on_file(const DataFile* table);
// Reports code with the table's name, label and n in decimal.
void d3report_record(ErrorCode code, const DataFile* table, const char* label, int32_t n);

// Runs a round of the table's append batch when it holds records (engine/d3batch.cc): 0, or
// -1 after reporting; the records are no longer gathered either way. Every other operation on
// the table runs it first, so that it acts on the table with those records on file.
int d3round(DataFile* table);
// Records per round at most; kBatchRecords unless the per-record benchmark sets 1.
extern int32_t batch_record_limit;
// Whether rounds keep clear of the first milliseconds of every second: true unless the
// per-record benchmark turns it off, to stand for appends one by one as d3write makes them.
extern bool batch_quiet_start;
inline constexpr int32_t kBatchRecords = 16384;
// Gives back the blocks of the table's batch; its gathered records are dropped.
void d3free_batch(DataFile* table);
