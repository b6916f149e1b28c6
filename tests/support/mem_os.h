// An in-memory operating system behind the engine's OS seam. Files are byte vectors under
// the names the engine gives them; each open gets a descriptor of its own (the lowest free
// number from 3 on, as the system gives them) with its own locks, so two opens of one file
// conflict as two programs do. Calls can be logged. Files never grow past a cap, so that a
// header asking for terabytes meets a full disk rather than the machine's memory. The date
// is fixed; the clock stands still but for sleeps and waits, which move it on at once. One
// per process, as os_ops is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/os.h"
#include "tests/support/os_call.h"

namespace mem_os {

constexpr size_t kNoCap = std::numeric_limits<size_t>::max();

// Empties the table (files, descriptors, locks, log) and swaps os_ops for it. The log is
// kept only when asked for: it would cost fuzzing most of its speed.
void install(size_t max_file_bytes = kNoCap, bool log_calls = false);
const OsOps* ops();  // the table, for a decorator to wrap

void put_file(const std::string& name, const uint8_t* data, size_t size);
void put_file(const std::string& name, const std::string& bytes);
bool has_file(const std::string& name);
// REQUIRES: has_file(name).
const std::vector<uint8_t>& file(const std::string& name);
int open_descriptors();  // descriptors not yet closed

struct LoggedCall {
  OsCall call;
  std::string path;  // of opens, creates, removes, same_file and renames (the old name)
  int fd;            // of the others
  int64_t offset;    // of reads, writes, set_size (the length), locks and unlocks
  int64_t length;    // bytes asked of reads, writes, locks and unlocks
};
const std::vector<LoggedCall>& log();

}  // namespace mem_os
