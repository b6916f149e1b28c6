// The other lock holder on Windows: a handle of its own, with LockFileEx.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include "engine/test_support.h"

namespace {

HANDLE handle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// LockFileEx takes the start of the range from the OVERLAPPED structure in two 32-bit halves:
// offset 0x100000002 becomes Offset 2 and OffsetHigh 1.
OVERLAPPED at(int64_t offset) {
  OVERLAPPED place = {};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// With LOCKFILE_FAIL_IMMEDIATELY a conflict returns false instead of blocking the test. Flags of 0
// ask for a shared lock.
bool lock_range(intptr_t file, DWORD flags, int64_t offset, int64_t len) {
  OVERLAPPED place = at(offset);
  return LockFileEx(handle(file), flags | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    static_cast<DWORD>(len & 0xFFFFFFFF), static_cast<DWORD>(len >> 32),
                    &place) != 0;
}

}  // namespace

// All three sharing modes are granted, so this handle alone does not keep others from opening,
// writing or deleting the file; only its range locks conflict.
OtherHolder::OtherHolder(const std::string& path)
    : file_(reinterpret_cast<intptr_t>(CreateFileA(
          path.c_str(), GENERIC_READ | GENERIC_WRITE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
          FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (handle(file_) == INVALID_HANDLE_VALUE) std::abort();
}

OtherHolder::~OtherHolder() { CloseHandle(handle(file_)); }

bool OtherHolder::lock(int64_t offset, int64_t len) {
  return lock_range(file_, LOCKFILE_EXCLUSIVE_LOCK, offset, len);
}

bool OtherHolder::lock_shared(int64_t offset, int64_t len) { return lock_range(file_, 0, offset, len); }

// The range must be exactly one that was locked: Windows does not release part of a lock.
void OtherHolder::unlock(int64_t offset, int64_t len) {
  OVERLAPPED place = at(offset);
  UnlockFileEx(handle(file_), 0, static_cast<DWORD>(len & 0xFFFFFFFF),
               static_cast<DWORD>(len >> 32), &place);
}

bool OtherHolder::can_lock(int64_t offset, int64_t len) {
  if (!lock(offset, len)) return false;
  unlock(offset, len);
  return true;
}
