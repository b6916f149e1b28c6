// The calls through the engine's OS seam (engine/os.h) that touch a file, by name: what the
// in-memory OS logs and the fault decorator counts.
#pragma once

enum class OsCall { open_rw, create_new, remove, close, read_at, write_at, size, set_size, lock,
                    unlock, open_entry, same_file, rename, lock_shared, sync, sync_directory,
                    count };

constexpr const char* kOsCallNames[] = {
    "open_rw", "create_new", "remove",     "close",     "read_at", "write_at",   "size",
    "set_size", "lock",      "unlock",     "open_entry", "same_file", "rename", "lock_shared",
    "sync",     "sync_directory"};
static_assert(sizeof kOsCallNames / sizeof kOsCallNames[0] == static_cast<int>(OsCall::count));

constexpr const char* os_call_name(OsCall call) { return kOsCallNames[static_cast<int>(call)]; }
