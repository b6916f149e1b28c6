#include "engine/file_access.h"

#include <cstdio>
#include <cstring>

#include "engine/error_report.h"
#include "engine/os.h"
#include "engine/text.h"

namespace {

constexpr int kMaxHandle = INT16_MAX;
constexpr int kMaxLostClaims = 3;  // new temporary files taken by others before giving up

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A descriptor as a handle, or -1 with status failed for one that 16 bits cannot carry
// (refused, never cut).
int to_handle(int fd, OsStatus* status) {
  if (fd > kMaxHandle) {
    os_ops->close(fd);
    *status = OsStatus::failed;
    return -1;
  }
  return fd;
}

// f3lock and f3share: lock (or share) with the retry rule.
int lock_with_retries(LockOutcome (*lock)(int, int64_t, int64_t), int16_t handle, int wait,
                      uint32_t offset, uint32_t length) {
  LockOutcome outcome = lock(handle, offset, length);
  for (int retry = 0; outcome == LockOutcome::held && wait != 0 && retry < 2; ++retry) {
    os_ops->wait_next_second();
    outcome = lock(handle, offset, length);
  }
  switch (outcome) {
    case LockOutcome::granted:
    case LockOutcome::unsupported:
      return 0;
    case LockOutcome::held:
      return -2;
    case LockOutcome::failed:
      break;
  }
  e3report(ErrorCode::locking, nullptr);
  return -1;
}

// The report of a create or rename the system refused: 190 when access was denied or the
// file is in use, else 100.
ErrorCode denied_or_creating(OsStatus status) {
  return status == OsStatus::denied || status == OsStatus::busy ? ErrorCode::access_denied
                                                                : ErrorCode::creating_file;
}

// The temporary name number n of the file name.
void temp_name(const char* name, uint32_t n, char* temp) {
  std::snprintf(temp, kTempNameBuffer, "%s.~%u", name, static_cast<unsigned>(n));
}

// What a taken temporary name turned out to be.
enum class TakenName {
  free,     // nothing under it (any more)
  cleared,  // a file left over from a run that has ended, now removed
  in_use,   // a file another run (or program) has marked in use: left alone
  other,    // anything that may not be opened or removed: left alone
  failed    // the look at it failed (reported as *failure says)
};

// A file under a temporary name whose mark no program holds is left over from a run that
// has ended (a run holds the mark from the moment it has made the file): it is removed.
TakenName clear_leftover(const char* temp, uint32_t mark, ErrorCode* failure) {
  OsStatus status = OsStatus::ok;
  int fd = os_ops->open_entry_exact(temp, &status);
  if (fd < 0) {
    if (status == OsStatus::failed) {
      *failure = ErrorCode::creating_file;
      return TakenName::failed;
    }
    os_clear_error();  // nothing there, or something left alone: an answer, not a failure
    return status == OsStatus::missing ? TakenName::free : TakenName::other;
  }
  TakenName found = TakenName::other;
  // Held while the name goes, so that a run making this name anew meanwhile finds it taken.
  const LockOutcome probe = os_ops->lock(fd, mark, 1);
  if (probe == LockOutcome::held) {
    found = TakenName::in_use;
  } else if (probe == LockOutcome::failed) {
    *failure = ErrorCode::locking;
    found = TakenName::failed;
  } else if (probe == LockOutcome::granted && os_ops->same_file(fd, temp)) {
    const OsStatus removed = os_ops->remove_exact(temp);
    if (removed == OsStatus::ok || removed == OsStatus::missing) found = TakenName::cleared;
  }
  os_ops->close(fd);  // after the removal: where open files keep a name, it goes now
  return found;
}

// Clears the leftovers among the names after number n, as long as they are files left over
// or in use. True, or false when a look failed (*failure says how).
bool clear_leftovers_after(const char* name, uint32_t n, uint32_t mark, ErrorCode* failure) {
  char temp[kTempNameBuffer];
  for (uint32_t next = n + 1; next != 0; ++next) {
    temp_name(name, next, temp);
    const TakenName found = clear_leftover(temp, mark, failure);
    if (found == TakenName::failed) return false;
    if (found != TakenName::cleared && found != TakenName::in_use) return true;
  }
  return true;
}

// Makes the new file fd under temp this run's: marked in use, and still under that name
// (a run clearing leftovers may have taken it between the create and the mark; it then
// goes). 1 when it is; 0 when it was lost that way (closed); -1 after reporting, with the
// file removed.
int claim(int fd, const char* temp, uint32_t mark, const char* path) {
  OsStatus status = OsStatus::ok;
  if (to_handle(fd, &status) < 0) {
    os_ops->remove_exact(temp);
    e3report(ErrorCode::creating_file, path, nullptr);
    return -1;
  }
  const LockOutcome marked = os_ops->lock_shared(fd, mark, 1);
  if (marked == LockOutcome::failed) {
    os_ops->close(fd);
    os_ops->remove_exact(temp);
    e3report(ErrorCode::locking, path, nullptr);
    return -1;
  }
  if (marked == LockOutcome::held || !os_ops->same_file(fd, temp)) {
    if (marked == LockOutcome::held && os_ops->same_file(fd, temp)) os_ops->remove_exact(temp);
    os_ops->close(fd);
    return 0;
  }
  return 1;
}

// Renames temp to name. Where the system will not rename a file that is open (a network
// share's sharing violation), the look at the old file (*look) and the new file (*handle)
// are closed, and the rename is tried once more: refused again, the file is open elsewhere.
OsStatus rename_closing(const char* temp, const char* name, bool replace, int* look,
                        int16_t* handle) {
  const OsStatus renamed = os_ops->rename(temp, name, replace);
  if (renamed != OsStatus::busy || (*look < 0 && *handle < 0)) return renamed;
  os_clear_error();  // answered by closing them
  if (*look >= 0) os_ops->close(*look);
  if (*handle >= 0) os_ops->close(*handle);
  *look = -1;
  *handle = -1;
  return os_ops->rename(temp, name, replace);
}

// The new file has taken the name (renamed says how). Where its handle had to be closed for
// the rename, or the name is a second link of it (on a FUSE mount, what others open under
// it is then not what the handle writes to for a while: its length lags), the file is opened
// again by its name and marked in use, before the old handle goes. 0, or -1 after
// reporting, with temp emptied (the name is no longer the new file's) and *handle -1.
int in_place(char* temp, const char* path, const char* name, OsStatus renamed,
             int16_t* handle, uint32_t mark) {
  temp[0] = 0;
  if (*handle >= 0 && renamed != OsStatus::linked) return 0;
  OsStatus status = OsStatus::ok;
  const int fd = to_handle(os_ops->open_rw(name, &status), &status);
  if (fd < 0) {
    // The handle of the second link still writes the file: it goes on, its length lagging.
    if (*handle >= 0) {
      os_clear_error();
      return 0;
    }
    e3report(status == OsStatus::denied ? ErrorCode::access_denied : ErrorCode::opening_file,
             path, nullptr);
    return -1;
  }
  const int16_t reopened = static_cast<int16_t>(fd);
  const int marked = f3share(reopened, 1, mark, 1);
  // Found held, the mark says that another program is replacing the table it took for ours;
  // a handle still open must still be what the name stands for.
  bool ours = marked == 0 && (*handle < 0 || os_ops->same_file(*handle, name));
  if (*handle >= 0) os_ops->close(*handle);
  *handle = -1;
  if (!ours) {
    os_ops->close(reopened);
    if (marked != -1) e3report(ErrorCode::access_denied, path, nullptr);
    return -1;
  }
  *handle = reopened;
  return 0;
}

void build_name(char* dst, const char* src, const char* ext, bool upper_directories);

}  // namespace

int16_t f3open(const char* path, int mode, const char* spelling) {
  const char* name = spelling != nullptr ? spelling : path;
  OsStatus status = OsStatus::ok;
  int fd;
  ErrorCode failure_code;
  if (mode == 1 || mode == 2) {
    failure_code = ErrorCode::creating_file;
    if (mode == 2) {
      if (os_ops->remove(name) == OsStatus::denied) {
        e3report(ErrorCode::access_denied, path, nullptr);
        return -1;
      }
      os_clear_error();  // no file to delete is no failure
    }
    fd = os_ops->create_new(name, &status);
  } else {
    failure_code = ErrorCode::opening_file;
    fd = os_ops->open_rw(name, &status);
  }
  fd = to_handle(fd, &status);
  if (fd < 0) {
    e3report(status == OsStatus::denied ? ErrorCode::access_denied : failure_code, path, nullptr);
    return -1;
  }
  return static_cast<int16_t>(fd);
}

int16_t f3create_temp(const char* path, const char* spelling, char* temp, uint32_t mark) {
  const char* name = spelling != nullptr ? spelling : path;
  bool met_leftovers = false;
  int lost = 0;
  // Another run making the same file holds the next number, and one that has ended may have
  // left its file behind, which is cleared away. The numbers do not run out.
  for (uint32_t n = 1; n != 0; ++n) {
    temp_name(name, n, temp);
    OsStatus status = OsStatus::ok;
    int fd = os_ops->create_exact(temp, &status);
    if (fd < 0 && status == OsStatus::exists) {
      os_clear_error();  // a taken name: the next one is tried
      met_leftovers = true;
      ErrorCode failure = ErrorCode::creating_file;
      const TakenName found = clear_leftover(temp, mark, &failure);
      if (found == TakenName::failed) {
        e3report(failure, path, nullptr);
        return -1;
      }
      if (found == TakenName::in_use || found == TakenName::other) continue;
      fd = os_ops->create_exact(temp, &status);
      if (fd < 0 && status == OsStatus::exists) continue;  // taken again meanwhile
    }
    if (fd < 0) {
      e3report(denied_or_creating(status), path, nullptr);
      return -1;
    }
    const int claimed = claim(fd, temp, mark, path);
    if (claimed < 0) return -1;
    if (claimed == 0) {
      // Taken from under us again and again: something holds every new file's mark.
      if (++lost < kMaxLostClaims) continue;
      e3report(ErrorCode::access_denied, path, nullptr);
      return -1;
    }
    ErrorCode failure = ErrorCode::creating_file;
    if (met_leftovers && !clear_leftovers_after(name, n, mark, &failure)) {
      os_ops->close(fd);
      os_ops->remove_exact(temp);
      e3report(failure, path, nullptr);
      return -1;
    }
    return static_cast<int16_t>(fd);
  }
  e3report(ErrorCode::creating_file, path, nullptr);
  return -1;
}

int f3replace(char* temp, const char* path, const char* spelling, int keep_existing,
              uint32_t busy_offset, uint32_t busy_length, int16_t* handle, uint32_t mark) {
  const char* name = spelling != nullptr ? spelling : path;
  ErrorCode refusal = ErrorCode::access_denied;
  // Each round ends when the new file is in place, or the name is found taken for good; a
  // name that changes hands between the look and the rename takes another round.
  for (int round = 0; round < 3; ++round) {
    int look = -1;
    OsStatus renamed = rename_closing(temp, name, false, &look, handle);
    if (renamed == OsStatus::ok || renamed == OsStatus::linked) {
      return in_place(temp, path, name, renamed, handle, mark);
    }
    if (renamed != OsStatus::exists) {
      refusal = denied_or_creating(renamed);
      break;
    }
    os_clear_error();  // the name is taken: what takes it is looked at next
    if (keep_existing != 0) {
      refusal = ErrorCode::creating_file;
      break;
    }
    OsStatus status = OsStatus::ok;
    look = os_ops->open_entry(name, &status);
    if (look < 0) {
      if (status == OsStatus::missing || status == OsStatus::special) os_clear_error();
      if (status == OsStatus::missing) continue;  // gone meanwhile
      // A link or other non-file is replaced by the rename itself, never followed and never
      // deleted first (a deletion may reach through a link where links are emulated).
      if (status == OsStatus::special) {
        renamed = rename_closing(temp, name, true, &look, handle);
        if (renamed == OsStatus::ok || renamed == OsStatus::linked) {
          return in_place(temp, path, name, renamed, handle, mark);
        }
        status = renamed;
      }
      refusal = denied_or_creating(status);
      break;
    }
    // Held while the rename runs: whoever comes to replace or open the old file meanwhile
    // finds it in use.
    LockOutcome probe = os_ops->lock(look, busy_offset, busy_length);
    if (probe == LockOutcome::held || probe == LockOutcome::failed) {
      os_ops->close(look);
      refusal = probe == LockOutcome::held ? ErrorCode::access_denied : ErrorCode::locking;
      break;
    }
    if (!os_ops->same_file(look, name)) {  // replaced by another program meanwhile
      os_ops->close(look);
      continue;
    }
    renamed = rename_closing(temp, name, true, &look, handle);
    if (look >= 0) os_ops->close(look);
    if (renamed == OsStatus::ok || renamed == OsStatus::linked) {
      return in_place(temp, path, name, renamed, handle, mark);
    }
    refusal = denied_or_creating(renamed);
    break;
  }
  e3report(refusal, path, nullptr);
  return -1;
}

int f3spellings(const char* path, char* names, int size) {
  return os_ops->spellings(path, names, size > 0 ? static_cast<size_t>(size) : 0);
}

int f3remove(const char* name) { return os_ops->remove_exact(name) == OsStatus::ok ? 0 : -1; }

int f3sync(int16_t handle) { return os_ops->sync(handle); }

int f3sync_directory(const char* path) { return os_ops->sync_directory(path); }

int f3lock(int16_t handle, int wait, uint32_t offset, uint32_t length) {
  return lock_with_retries(os_ops->lock, handle, wait, offset, length);
}

int f3share(int16_t handle, int wait, uint32_t offset, uint32_t length) {
  return lock_with_retries(os_ops->lock_shared, handle, wait, offset, length);
}

int f3unlock(int16_t handle, uint32_t offset, uint32_t length) {
  LockOutcome outcome = os_ops->unlock(handle, offset, length);
  if (outcome == LockOutcome::granted || outcome == LockOutcome::unsupported) return 0;
  e3report(ErrorCode::unlocking, nullptr);
  return -1;
}

int64_t f3read(int16_t handle, int64_t offset, void* buffer, int32_t count) {
  return os_ops->read_at(handle, buffer, static_cast<size_t>(count), offset);
}

int64_t f3write(int16_t handle, int64_t offset, const void* buffer, int32_t count) {
  return os_ops->write_at(handle, buffer, static_cast<size_t>(count), offset);
}

int64_t f3write_parts(int16_t handle, int64_t offset, const OsPart* parts, int count) {
  return os_ops->write_parts_at(handle, parts, count, offset);
}

int64_t f3length(int16_t handle) { return os_ops->size(handle); }

int f3set_length(int16_t handle, int64_t length) { return os_ops->set_size(handle, length); }

int f3close(int16_t handle) { return os_ops->close(handle); }

void f3add_ext(char* dst, const char* src, const char* ext) { build_name(dst, src, ext, true); }

void f3spelling(char* dst, const char* src, const char* ext) { build_name(dst, src, ext, false); }

namespace {

void build_name(char* dst, const char* src, const char* ext, bool upper_directories) {
  char name[kNameBuffer];
  size_t n = strnlen(src, kNameChars);
  std::memcpy(name, src, n);
  while (n > 0 && name[n - 1] == ' ') --n;
  size_t last = n;  // start of the last component
  while (last > 0 && !is_separator(name[last - 1])) --last;
  for (size_t i = upper_directories ? 0 : last; i < n; ++i) name[i] = ascii_upper(name[i]);
  size_t scan = n;
  while (scan > 0 && !is_separator(name[scan - 1]) && name[scan - 1] != '.') --scan;
  bool has_extension = scan > 0 && name[scan - 1] == '.';
  if (!has_extension) {
    if (ext[0] != '.') name[n++] = '.';
    size_t room = sizeof name - 1 - n;
    size_t ext_len = strnlen(ext, room);
    std::memcpy(name + n, ext, ext_len);
    n += ext_len;
  }
  name[n] = 0;
  std::memcpy(dst, name, n + 1);
}

}  // namespace

void f3name_part(int keep_dir, int keep_ext, const char* src, char* dst) {
  const char* start = src;
  if (keep_dir == 0) {
    for (const char* p = src; *p; ++p) {
      if (*p == ':' || is_separator(*p)) start = p + 1;
    }
  }
  size_t n = std::strlen(start);
  if (keep_ext == 0) {
    if (keep_dir == 0 && n > 8) n = 8;
    for (size_t p = n + 1; p-- > 0;) {
      if (start[p] == '.') {
        n = p;
        break;
      }
    }
  }
  std::memmove(dst, start, n);
  dst[n] = 0;
}
