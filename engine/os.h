// The engine's only door to the operating system: files, byte-range locks and the clocks.
// os_posix.cc implements it on Linux and os_win32.cc on Windows, the only files that include
// the system's headers; tests swap `os_ops` for the in-memory table (tests/support/mem_os.h),
// put the fault decorator over a table (tests/support/fault_os.h), or patch single entries of
// a copy of the real one (a fixed date). Nothing here prints anything; the system's reason
// for the latest failure is kept (last_error), as errno is, for the reports to show.
#pragma once

#include <cstddef>
#include <cstdint>

// How an open, create, rename or delete came out. `denied` is what the engine reports as 190.
enum class OsStatus {
  ok,
  denied,   // access denied: a read-only file or directory, permissions, a read-only mount
  missing,  // no such file
  exists,   // the name is taken (create_new, rename without replace)
  special,  // the name stands for something other than a regular file (open_entry)
  busy,     // rename: a file it involves is open, and the system renames no open file
  linked,   // rename: done, as a second link of the file and the removal of the old name
  failed    // anything else
};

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

// One piece of a gathered write.
struct OsPart {
  const void* bytes;
  size_t size;
};

struct OsOps {
  // Opens an existing file for reading and writing, shared. Returns the descriptor, or -1
  // with *status set (denied also for a file without any write-permission bit).
  int (*open_rw)(const char* path, OsStatus* status);
  // Creates a new file for reading and writing (mode 0666 less the umask), failing with
  // `exists` when the name is taken. Returns the descriptor, or -1 with *status set.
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
  // Locks belong to the open file: a second open of the same file, in this program or
  // another, conflicts with them, and closing the descriptor releases them.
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

  // Replacing a file in one step. A new file is written under a name of its own and then
  // renamed over the old one, which is left whole until then; these three say what is there.
  //
  // Opens, for reading and writing, the regular file that the name path itself stands for,
  // to see whether it may be replaced: as open_rw, except that a name of anything else (a
  // symbolic link, which is not followed, a directory, a device) is not opened: -1 with
  // status `special`.
  int (*open_entry)(const char* path, OsStatus* status);
  // True when path names the very file open as fd (a link to it does not count); false
  // otherwise, also when it cannot be told.
  bool (*same_file)(int fd, const char* path);
  // Gives the file named from the name to, in one step: others find the old file under to
  // or the new one, never neither and never a part. replace false: fails with `exists` when
  // to names anything. replace true: whatever to named is gone from that name (a link itself
  // is replaced, its target untouched). ok; linked where it was done by a second link and the
  // removal of the old name (a file open under the old name may then not be what others open
  // under the new one: FUSE mounts give it a file of its own, whose length lags behind the
  // writes and whose locks others do not see); busy where the system refuses to rename a
  // file that is open (a network share's sharing violation); or the status of the failure.
  OsStatus (*rename)(const char* from, const char* to, bool replace);
  // Non-blocking shared lock of len bytes from offset: granted beside other shared locks of
  // the range, refused as held where any open file holds an exclusive lock of it, and an
  // exclusive lock of it by another open file is refused while it stands. Released by
  // unlock or at close.
  LockOutcome (*lock_shared)(int fd, int64_t offset, int64_t len);
  // Writes the parts one after another from offset, in one write of the system where it
  // has a gathered write: the count done (short when the system stopped early), or -1.
  int64_t (*write_parts_at)(int fd, const OsPart* parts, int count, int64_t offset);

  // Names the program makes up itself (temporary names) need no case-blind match. As
  // create_new, except that the last component of path is taken exactly as given, so that
  // where names are matched by listing the directory, none is listed for it.
  int (*create_exact)(const char* path, OsStatus* status);
  // The entries of path's directory whose names equal its last component ignoring case
  // (the names that a case-blind match of it finds): how many there are, with as many of
  // them as fit put one after another into names (size bytes), each ended by a zero byte.
  // 0 where the system itself matches names ignoring case.
  int (*spellings)(const char* path, char* names, size_t size);
  // Drops the directory listings kept for the case-blind match (each directory is listed
  // once a run where names are matched so): the next match lists afresh, as at start.
  void (*forget_listings)();

  // The names the program makes up itself, looked at and removed as exactly those: as
  // open_entry and remove, except that the last component of path is taken exactly as given
  // (never a name that differs from it in case only, which may be another program's file).
  int (*open_entry_exact)(const char* path, OsStatus* status);
  OsStatus (*remove_exact)(const char* path);

  // What has been written to the file open as fd reaches the disk before this returns: 0,
  // or -1 when the system says it may not have (a write error). 0 where the file system
  // has nothing to sync.
  int (*sync)(int fd);
  // The same for the directory that holds path: the names created, renamed and removed in
  // it. 0 where the system cannot sync a directory (Windows, a directory that may be
  // searched only), or -1.
  int (*sync_directory)(const char* path);

  // The system's reason for the latest call here that failed, in the system's words ("No
  // such file or directory"); null when none has failed since the start or clear_error. A
  // call that succeeds leaves it (the clean-up after a failure must not lose its reason).
  // Outcomes that are answers rather than failures (a lock held by another, no locking,
  // a short read at the end) set none.
  const char* (*last_error)();
  // Forgets it: a failure the caller has handled is nobody's reason.
  void (*clear_error)();
};

extern const OsOps os_posix;  // the real thing on Linux
extern const OsOps os_win32;  // the real thing on Windows
extern const OsOps* os_ops;   // what the engine calls; the real thing unless a test swaps it

// The reason of os_ops, or null, also for a table without the entry (a test's own).
inline const char* os_last_error() {
  return os_ops->last_error != nullptr ? os_ops->last_error() : nullptr;
}
inline void os_clear_error() {
  if (os_ops->clear_error != nullptr) os_ops->clear_error();
}
