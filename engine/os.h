// The engine's only door to the operating system: files, byte-range locks and the clocks.
// os_posix.cc implements it on Linux and is the one file that includes the POSIX headers;
// tests swap `os_ops` for an in-memory table (engine/test_support.h) or patch single entries
// of a copy of the real one (a fixed date, a failing write). Nothing here prints anything.
#pragma once

#include <cstddef>
#include <cstdint>

// How an open, create or delete came out. `denied` is what the engine reports as 190.
enum class OsStatus { ok, denied, missing, failed };

// The three outcomes of a byte-range lock request that callers must keep apart.
enum class LockOutcome {
  granted,      // the range is now held (or released, for an unlock)
  unsupported,  // the file system or kernel offers no locking: work unlocked
  held,         // another open file (another program) holds part of the range
  failed        // anything else
};

// A local calendar date as the table header stores it.
struct OsDate {
  uint8_t year;   // year - 1900
  uint8_t month;  // 1 to 12
  uint8_t day;    // 1 to 31
};

struct OsOps {
  // Opens an existing file for reading and writing, shared. Returns the descriptor, or -1
  // with *status set (denied also for a file without any write-permission bit).
  int (*open_rw)(const char* path, OsStatus* status);
  // Creates a new file for reading and writing (mode 0666 less the umask), failing when one
  // exists. Returns the descriptor, or -1 with *status set.
  int (*create_new)(const char* path, OsStatus* status);
  // Deletes a file. A file without any write-permission bit is refused as denied.
  OsStatus (*remove)(const char* path);
  int (*close)(int fd);  // 0 or -1
  // Reads or writes up to n bytes at a 64-bit offset: the count done, or -1.
  int64_t (*read_at)(int fd, void* buffer, size_t n, int64_t offset);
  int64_t (*write_at)(int fd, const void* buffer, size_t n, int64_t offset);
  int64_t (*size)(int fd);                   // file length, or -1
  int (*set_size)(int fd, int64_t length);   // extends with zero bytes or cuts; 0 or -1
  // Non-blocking exclusive lock / unlock of len bytes from offset (may lie past the end).
  LockOutcome (*lock)(int fd, int64_t offset, int64_t len);
  LockOutcome (*unlock)(int fd, int64_t offset, int64_t len);
  // Returns once the clock shows a later whole second than when it was called.
  void (*wait_next_second)();
  OsDate (*local_date)();
  // Wall-clock time in nanoseconds since the epoch: cheap enough to read per record. The
  // append rounds keep clear of the first milliseconds of each second by it.
  int64_t (*now_ns)();
  // Returns after about ns nanoseconds (at once for 0 or less).
  void (*sleep_ns)(int64_t ns);
};

extern const OsOps os_posix;  // the real thing
extern const OsOps* os_ops;   // what the engine calls; &os_posix unless a test swaps it
