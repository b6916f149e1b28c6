// Linux implementation of the OS seam. Paths are matched to what exists ignoring case, one
// component at a time (as given first), because the engine builds table names in upper case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(QORDAN_HAVE_SYS_RENAMEAT2)
#include <sys/syscall.h>
#endif
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/os.h"
#include "engine/os_posix.h"
#include "engine/text.h"

// Offsets and times of 64 bits on every build: 32-bit systems need _FILE_OFFSET_BITS=64 and
// _TIME_BITS=64 (CMakeLists.txt), else the in-use mark at 4,000,000,000 cannot be locked,
// files over 2 GiB cannot be opened, and the clock fails after January 2038.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "time_t must be 64 bits: build with _TIME_BITS=64");

namespace {

// The errno of the latest call that failed (0: none since the start or clear_error).
int last_errno = 0;

// Keeps err as the latest failure's reason; returns it, for the status to be told from it.
int failed_with(int err) {
  last_errno = err != 0 ? err : EIO;
  return err;
}

// As failed_with, for a call on real, the name match_case found: an empty one stands for a
// name spelt several ways, which no system reason explains (the caller says what it is).
int failed_on(const std::string& real, int err) {
  if (real.empty()) {
    last_errno = 0;
    return err;
  }
  return failed_with(err);
}

bool is_denied(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

bool same_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char x = ascii_upper(a[i]);
    const char y = ascii_upper(b[i]);
    if (x != y || x == 0) return x == y;
  }
  return b[n] == 0;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entries of each directory listed for a case-blind match. A listing is used again only
// while the directory's change time (one stat) is the one it had when it was listed, and
// that time lay well before the listing: a change made in the same tick of the file
// system's clock as the one before it leaves the change time as it was, so a directory
// changed just before its listing (by this program or another) is listed afresh at its next
// use. A directory that has changed since is listed again, whoever changed it; one left
// alone is listed once a run (a directory of 50,000 entries takes milliseconds to list).
struct Listing {
  std::string dir;  // as match_case spells it: "" for the working directory, else ending in '/'
  std::vector<std::string> names;
  struct timespec changed;  // the directory's change time just before it was listed
  bool settled;             // changed lay kSettledNs or more before the listing
};
std::vector<Listing> listings;

// Coarse clocks tick every few milliseconds, FAT keeps times to 2 s, and a network share's
// clock is the server's: a change time this much older than the listing is one that no later
// change can repeat.
constexpr int64_t kSettledNs = 3'000'000'000;

int64_t ns_of(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// The change time of dir, one stat: false when it cannot be had.
bool change_time(const std::string& dir, struct timespec* changed) {
  struct stat st;
  if (posix_listing_calls.stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
  *changed = st.st_ctim;
  return true;
}

// Lists dir into listing. A directory that cannot be listed (one that may be searched only)
// lists as empty: names in it are taken as given.
void list(const std::string& dir, Listing* listing) {
  listing->names.clear();
  listing->settled = false;
  struct timespec now;
  if (change_time(dir, &listing->changed) && clock_gettime(CLOCK_REALTIME, &now) == 0) {
    listing->settled = ns_of(now) - ns_of(listing->changed) >= kSettledNs;
  }
  if (DIR* entries = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* entry = readdir(entries)) listing->names.emplace_back(entry->d_name);
    closedir(entries);
  }
}

// The listing of dir, true to what is there now: made on first use, and made again where
// the directory may have changed since.
Listing& listing_of(const std::string& dir) {
  for (Listing& listing : listings) {
    if (listing.dir != dir) continue;
    struct timespec changed;
    if (!listing.settled || !change_time(dir, &changed) ||
        changed.tv_sec != listing.changed.tv_sec || changed.tv_nsec != listing.changed.tv_nsec) {
      list(dir, &listing);
    }
    return listing;
  }
  Listing& listing = listings.emplace_back(Listing{dir, {}, {}, false});
  list(dir, &listing);
  return listing;
}

// The entries of dir's listing that equal part ignoring case: how many (0, 1, or 2 for
// several); the first of them in *found. One that has gone since the listing is dropped.
int spellings_in(const std::string& dir, const std::string& part, std::string* found) {
  std::vector<std::string>& names = listing_of(dir).names;
  int count = 0;
  for (size_t i = 0; i < names.size() && count < 2;) {
    if (!same_ignoring_case(part.c_str(), names[i].c_str(), part.size())) {
      ++i;
    } else if (!exists(dir + names[i])) {
      names[i] = std::move(names.back());
      names.pop_back();
    } else {
      if (count++ == 0) *found = names[i];
      ++i;
    }
  }
  return count;
}

// The path as it exists on disk: each component is taken as given when it exists so, and
// otherwise replaced by the one entry of its directory that differs from it only in case;
// a directory is listed only to find that other spelling, so one that may be searched but
// not listed is passed through by its given name. A new final name is created as given. A
// component spelt several other ways on disk cannot be told apart: the path is refused
// (empty, so every call on it fails) rather than a table taken from, or put into, a
// directory the user did not name. With match_final false the final name is kept as given.
std::string match_case(const char* path, bool match_final = true) {
  std::string given(path);
  if (given.empty()) return given;
  std::string out;
  size_t pos = 0;
  if (given[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= given.size()) {
    size_t end = given.find('/', pos);
    if (end == std::string::npos) end = given.size();
    const bool final = end == given.size();
    std::string part = given.substr(pos, end - pos);
    if (!part.empty() && part != "." && part != ".." && (match_final || !final) &&
        !exists(out + part)) {
      std::string found;
      int count = spellings_in(out, part, &found);
      if (count > 1) return "";
      if (count == 1) part = found;
    }
    out += part;
    if (final) break;
    out += '/';
    pos = end + 1;
  }
  return out;
}

bool read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

int posix_open_rw(const char* path, OsStatus* status) {
  std::string real = match_case(path);
  int fd = open(real.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int err = failed_on(real, errno);
    *status = is_denied(err) ? OsStatus::denied
              : err == ENOENT ? OsStatus::missing
                              : OsStatus::failed;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && read_only(st)) {  // read-only as DOS has it, also for root
    close(fd);
    failed_with(EACCES);
    *status = OsStatus::denied;
    return -1;
  }
  *status = OsStatus::ok;
  return fd;
}

// Creates the file real names, as on disk.
int create_at(const std::string& real, OsStatus* status) {
  int fd = open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = failed_on(real, errno);
    *status = is_denied(err) ? OsStatus::denied
              : err == EEXIST ? OsStatus::exists
                              : OsStatus::failed;
    return -1;
  }
  *status = OsStatus::ok;
  return fd;
}

int posix_create_new(const char* path, OsStatus* status) {
  return create_at(match_case(path), status);
}

int posix_create_exact(const char* path, OsStatus* status) {
  return create_at(match_case(path, false), status);
}

OsStatus remove_at(const std::string& real) {
  struct stat st;
  if (lstat(real.c_str(), &st) != 0) {
    return failed_on(real, errno) == ENOENT ? OsStatus::missing : OsStatus::failed;
  }
  if (S_ISREG(st.st_mode) && read_only(st)) {
    failed_with(EACCES);
    return OsStatus::denied;
  }
  if (unlink(real.c_str()) != 0) {
    return is_denied(failed_with(errno)) ? OsStatus::denied : OsStatus::failed;
  }
  return OsStatus::ok;
}

OsStatus posix_remove(const char* path) { return remove_at(match_case(path)); }

OsStatus posix_remove_exact(const char* path) { return remove_at(match_case(path, false)); }

int posix_spellings(const char* path, char* names, size_t size) {
  const std::string real = match_case(path, false);
  const size_t slash = real.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
  const std::string part = real.substr(dir.size());
  int count = 0;
  size_t used = 0;
  for (const std::string& entry : listing_of(dir).names) {
    if (!same_ignoring_case(part.c_str(), entry.c_str(), part.size())) continue;
    ++count;
    if (used + entry.size() + 1 <= size) {
      std::memcpy(names + used, entry.c_str(), entry.size() + 1);
      used += entry.size() + 1;
    }
  }
  return count;
}

int posix_close(int fd) {
  if (close(fd) == 0) return 0;
  failed_with(errno);
  return -1;
}

int64_t posix_read_at(int fd, void* buffer, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, static_cast<char*>(buffer) + done, n - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed_with(errno);
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t posix_write_at(int fd, const void* buffer, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t put = pwrite(fd, static_cast<const char*>(buffer) + done, n - done,
                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_with(put < 0 ? errno : ENOSPC);
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t posix_write_parts_at(int fd, const OsPart* parts, int count, int64_t offset) {
  int64_t done = 0;
  int at = 0;       // the first part not yet written whole
  size_t into = 0;  // bytes of it written
  for (;;) {
    while (at < count && into == parts[at].size) {
      ++at;
      into = 0;
    }
    if (at == count) return done;
    constexpr int kPieces = 64;  // well below IOV_MAX
    struct iovec pieces[kPieces];
    int n = 0;
    for (int i = at; i < count && n < kPieces; ++i, ++n) {
      const size_t skip = i == at ? into : 0;
      pieces[n].iov_base = const_cast<char*>(static_cast<const char*>(parts[i].bytes) + skip);
      pieces[n].iov_len = parts[i].size - skip;
    }
    ssize_t put = pwritev(fd, pieces, n, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_with(put < 0 ? errno : ENOSPC);
      return done > 0 ? done : -1;
    }
    done += put;
    for (size_t left = static_cast<size_t>(put); left > 0;) {
      const size_t step = std::min(left, parts[at].size - into);
      left -= step;
      into += step;
      if (into == parts[at].size) {
        ++at;
        into = 0;
      }
    }
  }
}

int64_t posix_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    failed_with(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

int posix_set_size(int fd, int64_t length) {
  while (ftruncate(fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) {
      failed_with(errno);
      return -1;
    }
  }
  return 0;
}

// Open-file-description locks: they belong to the open file, not the process, so closing
// another descriptor of the same file never drops them, and a second open of the file in
// this process conflicts like another program. A kernel without them (before Linux 3.15)
// answers EINVAL to the first query; classic fcntl locks are then used for the rest of the
// run.
int lock_command = 0;  // F_OFD_SETLK or F_SETLK once chosen

int chosen_lock_command(int fd) {
  if (lock_command == 0) {
    struct flock probe;
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    bool ofd = fcntl(fd, F_OFD_GETLK, &probe) == 0 || errno != EINVAL;
    lock_command = ofd ? F_OFD_SETLK : F_SETLK;
  }
  return lock_command;
}

// EINVAL stands for a range the system cannot lock as well as for a file system without
// locks. Only the second may be worked without them: a query of the file's first byte, which
// every file system with locks answers, tells them apart.
bool file_system_lacks_locks(int fd) {
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  const int query = lock_command == F_OFD_SETLK ? F_OFD_GETLK : F_GETLK;
  return fcntl(fd, query, &probe) != 0 && errno == EINVAL;
}

LockOutcome set_lock(int fd, short type, int64_t offset, int64_t len) {
  struct flock region;
  std::memset(&region, 0, sizeof region);
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(len);
  const int command = chosen_lock_command(fd);
  for (;;) {
    if (fcntl(fd, command, &region) == 0) return LockOutcome::granted;
    int err = errno;
    if (err == EINTR) continue;
    if (err == EACCES || err == EAGAIN) return LockOutcome::held;
    if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) return LockOutcome::unsupported;
    if (err == EINVAL && file_system_lacks_locks(fd)) return LockOutcome::unsupported;
    failed_with(err);
    return LockOutcome::failed;
  }
}

LockOutcome posix_lock(int fd, int64_t offset, int64_t len) { return set_lock(fd, F_WRLCK, offset, len); }
LockOutcome posix_unlock(int fd, int64_t offset, int64_t len) { return set_lock(fd, F_UNLCK, offset, len); }
LockOutcome posix_lock_shared(int fd, int64_t offset, int64_t len) {
  return set_lock(fd, F_RDLCK, offset, len);
}

int open_entry_at(const std::string& real, OsStatus* status) {
  struct stat st;
  if (lstat(real.c_str(), &st) != 0) {
    const int err = failed_on(real, errno);
    *status = err == ENOENT ? OsStatus::missing : is_denied(err) ? OsStatus::denied : OsStatus::failed;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    failed_with(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    *status = OsStatus::special;
    return -1;
  }
  // O_NOFOLLOW and O_NONBLOCK: whatever is put there after the look is not followed and
  // does not hold the open up.
  int fd = open(real.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = failed_with(errno);
    *status = err == ELOOP ? OsStatus::special
              : err == ENOENT ? OsStatus::missing
              : is_denied(err) ? OsStatus::denied
                               : OsStatus::failed;
    return -1;
  }
  OsStatus found = OsStatus::ok;
  if (fstat(fd, &st) != 0) {
    failed_with(errno);
    found = OsStatus::failed;
  } else if (!S_ISREG(st.st_mode)) {
    failed_with(EINVAL);
    found = OsStatus::special;
  } else if (read_only(st)) {  // read-only as DOS has it, also for root
    failed_with(EACCES);
    found = OsStatus::denied;
  }
  if (found != OsStatus::ok) {
    close(fd);
    *status = found;
    return -1;
  }
  *status = OsStatus::ok;
  return fd;
}

int posix_open_entry(const char* path, OsStatus* status) {
  return open_entry_at(match_case(path), status);
}

int posix_open_entry_exact(const char* path, OsStatus* status) {
  return open_entry_at(match_case(path, false), status);
}

bool posix_same_file(int fd, const char* path) {
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0 || lstat(match_case(path).c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

OsStatus rename_status(int err) {
  failed_with(err);
  if (err == EEXIST || err == ENOTEMPTY) return OsStatus::exists;
  if (err == ENOENT) return OsStatus::missing;
  if (err == EBUSY) return OsStatus::busy;  // smbnetfs: a file open on the share
  return is_denied(err) ? OsStatus::denied : OsStatus::failed;
}

// The system's rename that refuses a taken name, where the C library or the kernel has it:
// glibc's wrapper, else the system call itself (musl declares neither), else none (the BSDs
// and macOS), which answers as a kernel without it does.
int system_rename_no_replace([[maybe_unused]] const char* from, [[maybe_unused]] const char* to) {
#if defined(QORDAN_HAVE_RENAMEAT2)
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(QORDAN_HAVE_SYS_RENAMEAT2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE, the kernel's own value
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kNoReplace));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Renames unless the name is taken, in one step.
OsStatus rename_new(const std::string& from, const std::string& to) {
  if (posix_rename_calls.rename_no_replace(from.c_str(), to.c_str()) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return rename_status(errno);
    // A kernel or file system without it: a second link fails just as well when the name
    // is taken.
    if (posix_rename_calls.link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return OsStatus::linked;
    } else {
      if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return rename_status(errno);
      // Nor links (FAT): a look first, then the rename.
      struct stat st;
      if (lstat(to.c_str(), &st) == 0) return rename_status(EEXIST);
      if (rename(from.c_str(), to.c_str()) != 0) return rename_status(errno);
    }
  }
  return OsStatus::ok;
}

// The new file takes the name as given (as built, in upper case); an old one spelt another
// way goes once the new name is there.
OsStatus posix_rename(const char* from, const char* to, bool replace) {
  const std::string real_from = match_case(from);
  const std::string real_to = match_case(to);
  if (!replace) {
    if (real_from.empty() || real_to.empty()) {  // a name spelt several ways: as none there
      failed_on("", ENOENT);
      return OsStatus::missing;
    }
    return rename_new(real_from, real_to);
  }
  const std::string given_to = match_case(to, false);
  if (real_to == given_to) {
    if (rename(real_from.c_str(), real_to.c_str()) != 0) return rename_status(errno);
    return OsStatus::ok;
  }
  OsStatus renamed = rename_new(real_from, given_to);
  if ((renamed == OsStatus::ok || renamed == OsStatus::linked) && !real_to.empty()) {
    unlink(real_to.c_str());
  }
  return renamed;
}

// EINVAL: a file (or directory) the file system has no sync for, which is then not a write
// error; fdatasync takes the data and the length, what a reader needs of the file.
int posix_sync(int fd) {
  while (fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) return 0;
    failed_with(errno);
    return -1;
  }
  return 0;
}

int posix_sync_directory(const char* path) {
  const std::string real = match_case(path);
  const size_t slash = real.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {  // may be searched, not read: nothing to sync by
    if (errno == EACCES) return 0;
    failed_with(errno);
    return -1;
  }
  int result = 0;
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    result = errno == EINVAL ? 0 : -1;
    if (result != 0) failed_with(errno);
    break;
  }
  close(fd);
  return result;
}

constexpr long kNsPerSecond = 1000000000L;

// Sleeps the whole span, also when signals interrupt the sleep.
void sleep_through(struct timespec rest) {
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// time() reads a coarse clock that may lag a few milliseconds behind CLOCK_REALTIME, so the
// whole seconds are taken from CLOCK_REALTIME alone. A clock that cannot be read gives no
// second to wait for: a whole second's sleep then makes sure a later one has come.
void posix_wait_next_second() {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
    sleep_through({1, 0});
    return;
  }
  const time_t start = now.tv_sec;
  while (now.tv_sec == start) {
    sleep_through({0, kNsPerSecond - now.tv_nsec});
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return;  // the rest of the second has passed
  }
}

OsDate posix_local_date() {
  time_t now = time(nullptr);  // vDSO: no system call; localtime_r keeps the zone it loaded
  struct tm local;
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    return OsDate{70, 1, 1};
  }
  return OsDate{static_cast<uint8_t>(local.tm_year), static_cast<uint8_t>(local.tm_mon + 1),
                static_cast<uint8_t>(local.tm_mday)};
}

// Where the wall clock cannot be read, the steady clock still measures how long things take
// (a batch's age), and its second boundaries are as good as any for pacing the rounds.
int64_t posix_now_ns() {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 &&  // vDSO: no system call
      clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return 0;
  }
  return int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

void posix_sleep_ns(int64_t ns) {
  if (ns <= 0) return;
  sleep_through({static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)});
}

}  // namespace

const OsOps os_posix = {
    .open_rw = posix_open_rw,
    .create_new = posix_create_new,
    .remove = posix_remove,
    .close = posix_close,
    .read_at = posix_read_at,
    .write_at = posix_write_at,
    .size = posix_size,
    .set_size = posix_set_size,
    .lock = posix_lock,
    .unlock = posix_unlock,
    .wait_next_second = posix_wait_next_second,
    .local_date = posix_local_date,
    .now_ns = posix_now_ns,
    .sleep_ns = posix_sleep_ns,
    .open_entry = posix_open_entry,
    .same_file = posix_same_file,
    .rename = posix_rename,
    .lock_shared = posix_lock_shared,
    .write_parts_at = posix_write_parts_at,
    .create_exact = posix_create_exact,
    .spellings = posix_spellings,
    .forget_listings = [] { listings.clear(); },
    .open_entry_exact = posix_open_entry_exact,
    .remove_exact = posix_remove_exact,
    .sync = posix_sync,
    .sync_directory = posix_sync_directory,
    .last_error = []() -> const char* {
      return last_errno != 0 ? std::strerror(last_errno) : nullptr;
    },
    .clear_error = [] { last_errno = 0; },
};

PosixListingCalls posix_listing_calls = {
    .stat = stat,
};

PosixRenameCalls posix_rename_calls = {
    .rename_no_replace = system_rename_no_replace,
    .link = link,
};

const OsOps* os_ops = &os_posix;
