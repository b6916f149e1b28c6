#include "tests/support/mem_os.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "engine/text.h"
#include "tests/support/engine_support.h"

namespace mem_os {
namespace {

// A locked range [begin, end), the open file that holds it, and whether others may share
// it. A file has few at a time: a plain list, changed in place, costs no allocation.
struct Lock {
  int fd;
  int64_t begin;
  int64_t end;
  bool shared;
};

struct MemFile {
  std::vector<uint8_t> bytes;
  std::vector<Lock> locks;
};

struct Table {
  std::map<std::string, std::shared_ptr<MemFile>> files;
  std::map<int, std::shared_ptr<MemFile>> open;  // a removed file lives on while open
  std::vector<LoggedCall> log;
  size_t cap = kNoCap;
  bool logging = false;
};
Table& table() {
  static Table* t = new Table;  // never destroyed: outlives every static that may use it
  return *t;
}

// The errno of the latest call that failed, as the system's table keeps it; 0: none.
int last_errno = 0;

// Keeps err as the latest failure; returns result, the call's failure value.
template <class T>
T failing(int err, T result) {
  last_errno = err;
  return result;
}

void note(OsCall call, const char* path, int fd = -1, int64_t offset = 0, int64_t length = 0) {
  if (!table().logging) return;
  table().log.push_back(LoggedCall{call, path != nullptr ? path : "", fd, offset, length});
}

MemFile* by_fd(int fd) {
  auto it = table().open.find(fd);
  return it == table().open.end() ? nullptr : it->second.get();
}

int add_descriptor(std::shared_ptr<MemFile> file) {
  int fd = 3;
  while (table().open.count(fd) != 0) ++fd;
  table().open[fd] = std::move(file);
  return fd;
}

// The end of a range as locks take it: a length of 0 runs to the end of any file.
int64_t range_end(int64_t offset, int64_t len) {
  const int64_t last = std::numeric_limits<int64_t>::max();
  return len == 0 || len > last - offset ? last : offset + len;
}

// Takes fd's locks off [begin, end), keeping what lies outside it.
void release(MemFile* f, int fd, int64_t begin, int64_t end) {
  std::vector<Lock>& locks = f->locks;
  for (size_t i = 0; i < locks.size();) {
    Lock& l = locks[i];
    if (l.fd != fd || l.end <= begin || l.begin >= end) {
      ++i;
    } else if (l.begin < begin) {  // keeps its head, and its tail past the range if any
      const Lock tail{fd, end, l.end, l.shared};
      l.end = begin;
      if (tail.end > end) locks.push_back(tail);
      ++i;
    } else if (l.end > end) {  // keeps its tail
      l.begin = end;
      ++i;
    } else {
      locks[i] = locks.back();
      locks.pop_back();
    }
  }
}

// A descriptor of the file named path, or -1 with missing.
int open_existing(const char* path, OsStatus* status) {
  auto it = table().files.find(path);
  if (it == table().files.end()) {
    *status = OsStatus::missing;
    return failing(ENOENT, -1);
  }
  *status = OsStatus::ok;
  return add_descriptor(it->second);
}

int open_rw(const char* path, OsStatus* status) {
  note(OsCall::open_rw, path);
  return open_existing(path, status);
}

int create_new(const char* path, OsStatus* status) {
  note(OsCall::create_new, path);
  if (table().files.count(path) != 0) {
    *status = OsStatus::exists;
    return failing(EEXIST, -1);
  }
  auto file = std::make_shared<MemFile>();
  table().files[path] = file;
  *status = OsStatus::ok;
  return add_descriptor(file);
}

OsStatus remove(const char* path) {
  note(OsCall::remove, path);
  return table().files.erase(path) != 0 ? OsStatus::ok : failing(ENOENT, OsStatus::missing);
}

int close(int fd) {
  note(OsCall::close, nullptr, fd);
  MemFile* f = by_fd(fd);
  if (f == nullptr) return failing(EBADF, -1);
  release(f, fd, 0, std::numeric_limits<int64_t>::max());
  table().open.erase(fd);
  return 0;
}

int64_t read_at(int fd, void* buffer, size_t n, int64_t offset) {
  note(OsCall::read_at, nullptr, fd, offset, static_cast<int64_t>(n));
  MemFile* f = by_fd(fd);
  if (f == nullptr || offset < 0) return failing(f == nullptr ? EBADF : EINVAL, int64_t{-1});
  if (static_cast<uint64_t>(offset) >= f->bytes.size()) return 0;
  size_t got = std::min(n, f->bytes.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, f->bytes.data() + offset, got);
  return static_cast<int64_t>(got);
}

// Logged as one write, as the engine asks the system for one.
int64_t write_parts_at(int fd, const OsPart* parts, int count, int64_t offset) {
  size_t n = 0;
  for (int i = 0; i < count; ++i) n += parts[i].size;
  note(OsCall::write_at, nullptr, fd, offset, static_cast<int64_t>(n));
  MemFile* f = by_fd(fd);
  if (f == nullptr || offset < 0) return failing(f == nullptr ? EBADF : EINVAL, int64_t{-1});
  size_t cap = table().cap;
  if (static_cast<uint64_t>(offset) > cap || n > cap - static_cast<size_t>(offset)) {
    return failing(ENOSPC, int64_t{-1});
  }
  size_t end = static_cast<size_t>(offset) + n;
  if (end > f->bytes.size()) f->bytes.resize(end);
  size_t at = static_cast<size_t>(offset);
  for (int i = 0; i < count; ++i) {
    if (parts[i].size > 0) std::memcpy(f->bytes.data() + at, parts[i].bytes, parts[i].size);
    at += parts[i].size;
  }
  return static_cast<int64_t>(n);
}

int64_t write_at(int fd, const void* buffer, size_t n, int64_t offset) {
  const OsPart part{buffer, n};
  return write_parts_at(fd, &part, 1, offset);
}

int64_t size(int fd) {
  note(OsCall::size, nullptr, fd);
  MemFile* f = by_fd(fd);
  return f == nullptr ? failing(EBADF, int64_t{-1}) : static_cast<int64_t>(f->bytes.size());
}

int set_size(int fd, int64_t length) {
  note(OsCall::set_size, nullptr, fd, length);
  MemFile* f = by_fd(fd);
  if (f == nullptr || length < 0) return failing(f == nullptr ? EBADF : EINVAL, -1);
  if (static_cast<uint64_t>(length) > table().cap) return failing(ENOSPC, -1);
  f->bytes.resize(static_cast<size_t>(length));
  return 0;
}

// An exclusive lock conflicts with any lock of another open file on the range, a shared one
// with another's exclusive lock only. A range locked again by its holder takes the new kind.
LockOutcome set_lock(OsCall call, int fd, int64_t offset, int64_t len, bool shared) {
  note(call, nullptr, fd, offset, len);
  MemFile* f = by_fd(fd);
  if (f == nullptr || offset < 0 || len < 0) {
    return failing(f == nullptr ? EBADF : EINVAL, LockOutcome::failed);
  }
  int64_t end = range_end(offset, len);
  for (const Lock& l : f->locks) {
    if (l.fd != fd && l.begin < end && offset < l.end && !(shared && l.shared)) {
      return LockOutcome::held;
    }
  }
  release(f, fd, offset, end);
  f->locks.push_back(Lock{fd, offset, end, shared});
  return LockOutcome::granted;
}

LockOutcome lock(int fd, int64_t offset, int64_t len) {
  return set_lock(OsCall::lock, fd, offset, len, false);
}

LockOutcome lock_shared(int fd, int64_t offset, int64_t len) {
  return set_lock(OsCall::lock_shared, fd, offset, len, true);
}

LockOutcome unlock(int fd, int64_t offset, int64_t len) {
  note(OsCall::unlock, nullptr, fd, offset, len);
  MemFile* f = by_fd(fd);
  if (f == nullptr || offset < 0 || len < 0) {
    return failing(f == nullptr ? EBADF : EINVAL, LockOutcome::failed);
  }
  release(f, fd, offset, range_end(offset, len));
  return LockOutcome::granted;
}

// Every name is a regular file here: an entry opens as open_rw does.
int open_entry(const char* path, OsStatus* status) {
  note(OsCall::open_entry, path);
  return open_existing(path, status);
}

bool same_file(int fd, const char* path) {
  note(OsCall::same_file, path, fd);
  auto it = table().files.find(path);
  return it != table().files.end() && by_fd(fd) == it->second.get();
}

OsStatus rename(const char* from, const char* to, bool replace) {
  note(OsCall::rename, from);
  auto it = table().files.find(from);
  if (it == table().files.end()) return failing(ENOENT, OsStatus::missing);
  if (!replace && table().files.count(to) != 0) return failing(EEXIST, OsStatus::exists);
  std::shared_ptr<MemFile> file = it->second;
  table().files.erase(it);
  table().files[to] = file;  // open descriptors of a file replaced keep it
  return OsStatus::ok;
}

// Names are kept as the engine gives them, so a name is matched exactly whichever way it
// is created.
int create_exact(const char* path, OsStatus* status) { return create_new(path, status); }

// The files of path's directory whose names differ from its last one in case at most.
int spellings(const char* path, char* names, size_t size) {
  const std::string wanted(path);
  const size_t start = wanted.rfind('/') + 1;  // 0 without a directory
  int count = 0;
  size_t used = 0;
  for (const auto& [name, file] : table().files) {
    if (name.size() != wanted.size() || name.compare(0, start, wanted, 0, start) != 0) continue;
    bool same = true;
    for (size_t i = start; i < name.size() && same; ++i) {
      same = ascii_upper(name[i]) == ascii_upper(wanted[i]);
    }
    if (!same) continue;
    ++count;
    if (used + name.size() - start + 1 <= size) {
      std::memcpy(names + used, name.c_str() + start, name.size() - start + 1);
      used += name.size() - start + 1;
    }
  }
  return count;
}

// Nothing to sync in memory; logged, so that a test sees when the engine asks.
int sync(int fd) {
  note(OsCall::sync, nullptr, fd);
  return by_fd(fd) != nullptr ? 0 : failing(EBADF, -1);
}

int sync_directory(const char* path) {
  note(OsCall::sync_directory, path);
  return 0;
}

// A clock in the middle of a second that sleeps and waits move on: nothing waits for real.
int64_t clock_ns = kFixedClockNs;
void wait_next_second() { clock_ns = (clock_ns / 1000000000 + 1) * 1000000000; }
OsDate local_date() { return kFixedDate; }
int64_t now_ns() { return clock_ns; }
void sleep_ns(int64_t ns) { clock_ns += ns > 0 ? ns : 0; }

const OsOps kMemOps = {
    .open_rw = open_rw,
    .create_new = create_new,
    .remove = remove,
    .close = close,
    .read_at = read_at,
    .write_at = write_at,
    .size = size,
    .set_size = set_size,
    .lock = lock,
    .unlock = unlock,
    .wait_next_second = wait_next_second,
    .local_date = local_date,
    .now_ns = now_ns,
    .sleep_ns = sleep_ns,
    .open_entry = open_entry,
    .same_file = same_file,
    .rename = rename,
    .lock_shared = lock_shared,
    .write_parts_at = write_parts_at,
    .create_exact = create_exact,
    .spellings = spellings,
    .forget_listings = [] {},
    .open_entry_exact = open_entry,
    .remove_exact = remove,
    .sync = sync,
    .sync_directory = sync_directory,
    .last_error = []() -> const char* {
      return last_errno != 0 ? std::strerror(last_errno) : nullptr;
    },
    .clear_error = [] { last_errno = 0; },
};

}  // namespace

void install(size_t max_file_bytes, bool log_calls) {
  table().files.clear();
  table().open.clear();
  table().log.clear();
  table().cap = max_file_bytes;
  table().logging = log_calls;
  clock_ns = kFixedClockNs;
  last_errno = 0;
  os_ops = &kMemOps;
}

const OsOps* ops() { return &kMemOps; }

void put_file(const std::string& name, const uint8_t* data, size_t size) {
  auto file = std::make_shared<MemFile>();
  file->bytes.assign(data, data + size);
  table().files[name] = file;
}

void put_file(const std::string& name, const std::string& bytes) {
  put_file(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool has_file(const std::string& name) { return table().files.count(name) != 0; }

const std::vector<uint8_t>& file(const std::string& name) { return table().files.at(name)->bytes; }

int open_descriptors() { return static_cast<int>(table().open.size()); }

const std::vector<LoggedCall>& log() { return table().log; }

}  // namespace mem_os
