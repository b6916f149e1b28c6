// A fault decorator over any table of the engine's OS seam (the real one, the in-memory one,
// a test's own copy): every file, lock and close call is counted, and the chosen one fails
// as the test asks. The clocks are the decorated table's, uncounted. Like os_ops, the
// decorator is one per process. create_exact counts as create_new, open_entry_exact as
// open_entry, remove_exact as remove; spellings, a look at a directory, is not counted.
#pragma once

#include "engine/os.h"
#include "tests/support/os_call.h"

struct Faults {
  // Which call fails: the counted call number fail_at (from 1), and with `lasting` every
  // counted call after it too (a device that has gone). `only` counts the calls of that
  // operation alone; OsCall::count counts every call. fail_at 0: nothing fails.
  OsCall only = OsCall::count;
  long fail_at = 0;
  bool lasting = false;
  // How it fails. Opens (also of an entry), creates, removes and renames give `status`;
  // reads and writes -1, or with short_io one byte less than asked; size and set_size -1;
  // locks, shared or not, `lock_outcome` (held: as when another program holds the range),
  // unlocks `failed`; same_file answers false; syncs -1. A failing close still closes.
  OsStatus status = OsStatus::failed;
  bool short_io = false;
  LockOutcome lock_outcome = LockOutcome::failed;

  // What happened.
  long calls[static_cast<int>(OsCall::count)] = {};  // per operation, counted or not
  long counted = 0;                                  // calls counted toward fail_at
  long gathered_writes = 0;  // write_parts_at calls (counted as write_at): the append rounds
  const char* failed_call = nullptr;                 // name of the first call that failed
  long count(OsCall call) const { return calls[static_cast<int>(call)]; }
};
extern Faults faults;

// Makes the nth call of `op` from now on (counting from 1) fail; with lasting, every call of
// op after it too. Keeps the other settings of `faults`.
void fail_call(OsCall op, long nth, bool lasting = false);

// The table for os_ops: `base` with the faults. REQUIRES: base stays valid while it is used;
// a second call replaces the base.
const OsOps* with_faults(const OsOps* base);
