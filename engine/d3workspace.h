// The engine's workspace: the pool of open tables and the globals every table routine
// shares. Set up once, by the first table creation or opening, and kept until the program
// ends. It is the registry only: it never opens or closes a table. Only the d3 modules (and
// tests) include this; the converter uses engine/engine.h.
#pragma once

#include <cstdint>

#include "engine/data_file.h"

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
[[nodiscard]] int d3init();
// Sets up the workspace with room for `tables` open tables before the pool grows.
// 0, or -1 when the workspace exists already (nothing changes) or the pool cannot be made.
[[nodiscard]] int d3init_sized(int16_t tables);

// Sets the workspace up when still fresh. 0 when a pool is there; -1 otherwise, after
// reporting 240 "No Open Database" when an earlier set-up left no pool.
[[nodiscard]] int d3ready();

// The DataFile of an open table's handle. REQUIRES: data_pool set up, handle in use.
[[nodiscard]] DataFile* d3table(int16_t handle);

// The current table, or null after reporting 240 "No Open Database".
[[nodiscard]] DataFile* d3current_or_report();
