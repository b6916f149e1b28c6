// Shared pieces of the fuzz targets, over tests/support (the in-memory OS, the engine reset,
// the sink for what the programs print): a scratch directory for the converter's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/engine_support.h"
#include "tests/support/mem_os.h"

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

// A directory of this process's own, made once (on tmpfs when there is one), kept until exit.
const std::string& scratch_dir();
void write_whole_file(const std::string& path, const uint8_t* data, size_t size);

// The lowest free descriptor number: the same before and after a run when it left no file open.
int lowest_free_descriptor();
