// The append batch's rounds (engine/d3batch.cc) as the other d3 modules see them: every
// operation on a table settles its gathered records first, and d3close gives the blocks
// back. The round limit and the quiet start are settings for the benchmark and the tests.
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/memory.h"

// Runs a round of the table's append batch when it holds records (engine/d3batch.cc): 0, or
// -1 after reporting; the records are no longer gathered either way. Every other operation on
// the table runs it first, so that it acts on the table with those records on file.
[[nodiscard]] int d3round(DataFile* table);
// Records per round at most; kBatchRecords (no limit but the batch's bytes) unless the
// per-record benchmark or a test sets fewer.
extern int32_t batch_record_limit;
// Whether each round stands for one append of d3write: at any moment of a second, and a
// held header byte tried by the protocol's rule (three tries, a second apart) rather than
// waited out. False unless the per-record benchmark sets it, to stand for appends one by one
// as d3write makes them.
extern bool batch_as_single_appends;
// Rounds are capped in bytes, by the batch's blocks (about 1 MiB): this is the most records
// any batch holds, those of 1 byte.
inline constexpr int32_t kBatchRecords = kBatchBlocks * (kLargestBlock - 1);
// Makes the first block of the table's batch now, so that its appends need no memory they
// may not get: d3create makes it before a new table replaces the old one. Blocks after the
// first are made as rounds grow, and where the system does not give one the rounds stay
// smaller. 0, or -1 after u3alloc reported 900.
[[nodiscard]] int d3reserve_batch(DataFile* table);
// Gives back the blocks of the table's batch; its gathered records are dropped.
void d3free_batch(DataFile* table);
