#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "engine/d3open.h"
#include "engine/d3workspace.h"
#include "engine/e3.h"
#include "engine/engine.h"
#include "engine/h4.h"
#include "engine/os.h"
#include "engine/u3.h"
#include "tests/support/scratch_dir.h"

void fuzz_check(bool cond, const char* what) {
  if (cond) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

namespace mem_os {
namespace {

struct MemFile {
  std::vector<uint8_t> bytes;
};

struct Table {
  std::map<std::string, std::shared_ptr<MemFile>> files;
  std::map<int, std::shared_ptr<MemFile>> open;
  size_t cap = 0;
};
Table& table() {
  static Table* t = new Table;  // never destroyed: outlives every static that may use it
  return *t;
}

MemFile* by_fd(int fd) {
  auto it = table().open.find(fd);
  return it == table().open.end() ? nullptr : it->second.get();
}

// The lowest free number from 3 on, as the system gives them: the numbers never outgrow the
// engine's 16-bit handles however many files a run of inputs opens.
int add_descriptor(std::shared_ptr<MemFile> file) {
  int fd = 3;
  while (table().open.count(fd) != 0) ++fd;
  table().open[fd] = std::move(file);
  return fd;
}

int open_rw(const char* path, OsStatus* status) {
  auto it = table().files.find(path);
  if (it == table().files.end()) {
    *status = OsStatus::missing;
    return -1;
  }
  *status = OsStatus::ok;
  return add_descriptor(it->second);
}

int create_new(const char* path, OsStatus* status) {
  if (table().files.count(path) != 0) {
    *status = OsStatus::exists;
    return -1;
  }
  auto file = std::make_shared<MemFile>();
  table().files[path] = file;
  *status = OsStatus::ok;
  return add_descriptor(file);
}

OsStatus remove(const char* path) {
  return table().files.erase(path) != 0 ? OsStatus::ok : OsStatus::missing;
}

int close(int fd) { return table().open.erase(fd) != 0 ? 0 : -1; }

int64_t read_at(int fd, void* buffer, size_t n, int64_t offset) {
  MemFile* f = by_fd(fd);
  if (f == nullptr || offset < 0) return -1;
  if (static_cast<uint64_t>(offset) >= f->bytes.size()) return 0;
  size_t got = std::min(n, f->bytes.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, f->bytes.data() + offset, got);
  return static_cast<int64_t>(got);
}

int64_t write_at(int fd, const void* buffer, size_t n, int64_t offset) {
  MemFile* f = by_fd(fd);
  if (f == nullptr || offset < 0) return -1;
  if (static_cast<uint64_t>(offset) > table().cap || n > table().cap - offset) return -1;  // full
  size_t end = static_cast<size_t>(offset) + n;
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + offset, buffer, n);
  return static_cast<int64_t>(n);
}

int64_t size(int fd) {
  MemFile* f = by_fd(fd);
  return f == nullptr ? -1 : static_cast<int64_t>(f->bytes.size());
}

int set_size(int fd, int64_t length) {
  MemFile* f = by_fd(fd);
  if (f == nullptr || length < 0 || static_cast<uint64_t>(length) > table().cap) return -1;
  f->bytes.resize(static_cast<size_t>(length));
  return 0;
}

LockOutcome lock(int fd, int64_t, int64_t) {
  return by_fd(fd) == nullptr ? LockOutcome::failed : LockOutcome::granted;
}

void wait_next_second() {}
OsDate local_date() { return OsDate{126, 12, 20}; }
// A clock in the middle of a second that a sleep moves on: rounds never wait for real.
int64_t clock_ns = 1766232000500000000;
int64_t now_ns() { return clock_ns; }
void sleep_ns(int64_t ns) { clock_ns += ns > 0 ? ns : 0; }

bool same_file(int fd, const char* path) {
  auto it = table().files.find(path);
  return it != table().files.end() && by_fd(fd) == it->second.get();
}

OsStatus rename(const char* from, const char* to, bool replace) {
  auto it = table().files.find(from);
  if (it == table().files.end()) return OsStatus::missing;
  if (!replace && table().files.count(to) != 0) return OsStatus::exists;
  std::shared_ptr<MemFile> file = it->second;
  table().files.erase(it);
  table().files[to] = file;
  return OsStatus::ok;
}

const OsOps kMemOps = {open_rw, create_new, remove,    close,  read_at,          write_at,
                       size,    set_size,   lock,      lock,   wait_next_second, local_date,
                       now_ns,  sleep_ns,   open_rw,   same_file, rename,        lock};

}  // namespace

void install(size_t max_file_bytes) {
  table().files.clear();
  table().open.clear();
  table().cap = max_file_bytes;
  os_ops = &kMemOps;
}

void put_file(const std::string& name, const uint8_t* data, size_t size) {
  auto file = std::make_shared<MemFile>();
  file->bytes.assign(data, data + size);
  table().files[name] = file;
}

bool has_file(const std::string& name) { return table().files.count(name) != 0; }

const std::vector<uint8_t>& file(const std::string& name) { return table().files.at(name)->bytes; }

int open_descriptors() { return static_cast<int>(table().open.size()); }

}  // namespace mem_os

void reset_engine_state() { d3reset(); }

const std::string& scratch_dir() {
  static const ScratchDir* dir = [] {
    struct stat st;
    auto* made = new ScratchDir(stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "");
    std::atexit([] { delete dir; });
    return made;
  }();
  return dir->dir;
}

void write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

int lowest_free_descriptor() {
  int fd = dup(STDERR_FILENO);
  if (fd >= 0) ::close(fd);
  return fd;
}

FILE* null_stream() {
  static FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void quiet_engine() { e3set_output(null_stream()); }
