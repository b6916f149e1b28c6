// Shared pieces of the fuzz targets: an in-memory file system behind the engine's OS seam (a
// table of byte vectors that never grows past a cap, so that a header asking for terabytes
// meets a full disk rather than the machine's memory), the engine put back to its
// program-start state between inputs, a scratch directory for the converter's own files,
// and a sink for what the programs print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Every fuzz target: one input in, 0 out; a broken promise aborts.
using FuzzTarget = int (*)(const uint8_t* data, size_t size);
int fuzz_header_loader(const uint8_t* data, size_t size);
int fuzz_table_read(const uint8_t* data, size_t size);
int fuzz_conversion(const uint8_t* data, size_t size);
int fuzz_viewer_text(const uint8_t* data, size_t size);
int fuzz_entry_field(const uint8_t* data, size_t size);
int fuzz_key_decoding(const uint8_t* data, size_t size);

// Aborts with the message when cond is false: libFuzzer and the replay test both see it.
void fuzz_check(bool cond, const char* what);

namespace mem_os {
// Swaps the engine's os_ops for the in-memory table, emptied, with files capped at
// max_file_bytes. Locks are always granted; the date is fixed.
void install(size_t max_file_bytes);
// Puts a file into the table (the name as the engine builds it: upper case, with extension).
void put_file(const std::string& name, const uint8_t* data, size_t size);
bool has_file(const std::string& name);
const std::vector<uint8_t>& file(const std::string& name);
int open_descriptors();  // descriptors not yet closed
}  // namespace mem_os

// Closes every open table and frees the workspace, as at program start.
void reset_engine_state();

// A directory of this process's own, made once (on tmpfs when there is one), kept until exit.
const std::string& scratch_dir();
void write_whole_file(const std::string& path, const uint8_t* data, size_t size);

// The lowest free descriptor number: the same before and after a run when it left no file open.
int lowest_free_descriptor();

// A stream that discards everything; the engine reports into it once quiet_engine() has run.
FILE* null_stream();
void quiet_engine();
