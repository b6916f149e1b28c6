// Linux implementation of the OS seam. Paths are matched to what exists ignoring case, one
// component at a time (an exact match first), because the engine builds names in upper case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/os.h"

namespace {

bool is_denied(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

bool same_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y || x == 0) return x == y;
  }
  return b[n] == 0;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// How many entries of directory dir (0, 1, or 2 for several) equal part ignoring case; the
// first of them in *found.
int spellings(const std::string& dir, const std::string& part, std::string* found) {
  int count = 0;
  if (DIR* entries = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* entry = readdir(entries)) {
      if (!same_ignoring_case(part.c_str(), entry->d_name, part.size())) continue;
      if (count++ == 0) *found = entry->d_name;
      if (count > 1) break;
    }
    closedir(entries);
  }
  return count;
}

// The path as it exists on disk: each component is replaced by the entry of its directory
// that differs from it only in case. The final name is kept as built when it exists so, and
// a new final name is created as built. A component spelt several ways on disk cannot be
// told apart from its upper-case form: the path is refused (empty, so every call on it
// fails) rather than a table taken from, or put into, a directory the user did not name.
std::string match_case(const char* path) {
  std::string built(path);
  if (built.empty()) return built;
  std::string out;
  size_t pos = 0;
  if (built[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (pos <= built.size()) {
    size_t end = built.find('/', pos);
    if (end == std::string::npos) end = built.size();
    const bool final = end == built.size();
    std::string part = built.substr(pos, end - pos);
    if (!part.empty() && part != "." && part != ".." && !(final && exists(out + part))) {
      std::string found;
      int count = spellings(out, part, &found);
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
    *status = is_denied(errno) ? OsStatus::denied
              : errno == ENOENT ? OsStatus::missing
                                : OsStatus::failed;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && read_only(st)) {  // read-only as DOS has it, also for root
    close(fd);
    *status = OsStatus::denied;
    return -1;
  }
  *status = OsStatus::ok;
  return fd;
}

int posix_create_new(const char* path, OsStatus* status) {
  std::string real = match_case(path);
  int fd = open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *status = is_denied(errno) ? OsStatus::denied : OsStatus::failed;
    return -1;
  }
  *status = OsStatus::ok;
  return fd;
}

OsStatus posix_remove(const char* path) {
  std::string real = match_case(path);
  struct stat st;
  if (lstat(real.c_str(), &st) != 0) return errno == ENOENT ? OsStatus::missing : OsStatus::failed;
  if (S_ISREG(st.st_mode) && read_only(st)) return OsStatus::denied;
  if (unlink(real.c_str()) != 0) return is_denied(errno) ? OsStatus::denied : OsStatus::failed;
  return OsStatus::ok;
}

int posix_close(int fd) { return close(fd) == 0 ? 0 : -1; }

int64_t posix_read_at(int fd, void* buffer, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, static_cast<char*>(buffer) + done, n - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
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
    if (put <= 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t posix_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int posix_set_size(int fd, int64_t length) {
  while (ftruncate(fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

// Open-file-description locks: they belong to the open file, not the process, so closing
// another descriptor of the same file never drops them, and a second open of the file in
// this process conflicts like another program. Classic fcntl locks are the fallback.
int lock_command = F_OFD_SETLK;

LockOutcome set_lock(int fd, short type, int64_t offset, int64_t len) {
  struct flock region;
  std::memset(&region, 0, sizeof region);
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(len);
  for (;;) {
    if (fcntl(fd, lock_command, &region) == 0) return LockOutcome::granted;
    int err = errno;
    if (err == EINTR) continue;
    if (err == EINVAL && lock_command == F_OFD_SETLK) {  // kernel without OFD locks
      lock_command = F_SETLK;
      continue;
    }
    if (err == EACCES || err == EAGAIN) return LockOutcome::held;
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) {
      return LockOutcome::unsupported;
    }
    return LockOutcome::failed;
  }
}

LockOutcome posix_lock(int fd, int64_t offset, int64_t len) { return set_lock(fd, F_WRLCK, offset, len); }
LockOutcome posix_unlock(int fd, int64_t offset, int64_t len) { return set_lock(fd, F_UNLCK, offset, len); }

// time() reads a coarse clock that may lag a few milliseconds behind CLOCK_REALTIME, so the
// whole seconds are taken from CLOCK_REALTIME alone.
void posix_wait_next_second() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t start = now.tv_sec;
  while (now.tv_sec == start) {
    struct timespec rest = {0, 1000000000L - now.tv_nsec};
    nanosleep(&rest, nullptr);
    clock_gettime(CLOCK_REALTIME, &now);
  }
}

OsDate posix_local_date() {
  time_t now = time(nullptr);  // vDSO: no system call; localtime_r keeps the zone it loaded
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return OsDate{70, 1, 1};
  return OsDate{static_cast<uint8_t>(local.tm_year), static_cast<uint8_t>(local.tm_mon + 1),
                static_cast<uint8_t>(local.tm_mday)};
}

int64_t posix_now_ns() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);  // vDSO: no system call
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void posix_sleep_ns(int64_t ns) {
  if (ns <= 0) return;
  struct timespec rest = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace

const OsOps os_posix = {posix_open_rw, posix_create_new, posix_remove, posix_close,
                        posix_read_at, posix_write_at,   posix_size,   posix_set_size,
                        posix_lock,    posix_unlock,     posix_wait_next_second,
                        posix_local_date, posix_now_ns,  posix_sleep_ns};

const OsOps* os_ops = &os_posix;
