#include "engine/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/d3open.h"
#include "engine/d3workspace.h"
#include "engine/engine.h"
#include "engine/h4.h"
#include "engine/text.h"
#include "engine/u3.h"

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string upper(std::string path) {
  for (char& c : path) c = ascii_upper(c);
  return path;
}

OtherHolder::OtherHolder(const std::string& path) : fd(open(path.c_str(), O_RDWR)) {
  if (fd < 0) std::abort();
}

OtherHolder::~OtherHolder() { close(fd); }

namespace {

bool set_other_lock(int fd, short type, int64_t offset, int64_t len) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = offset;
  region.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

}  // namespace

bool OtherHolder::lock_shared(int64_t offset, int64_t len) {
  return set_other_lock(fd, F_RDLCK, offset, len);
}

bool OtherHolder::lock(int64_t offset, int64_t len) {
  struct flock region = {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = offset;
  region.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

void OtherHolder::unlock(int64_t offset, int64_t len) {
  struct flock region = {};
  region.l_type = F_UNLCK;
  region.l_whence = SEEK_SET;
  region.l_start = offset;
  region.l_len = len;
  fcntl(fd, F_OFD_SETLK, &region);
}

bool OtherHolder::can_lock(int64_t offset, int64_t len) {
  if (!lock(offset, len)) return false;
  unlock(offset, len);
  return true;
}

OsDate test_date{91, 3, 5};
int64_t test_clock_ns = kTestClockStart;

namespace {
OsDate fixed_date() { return test_date; }
int64_t test_now() { return test_clock_ns; }
void test_sleep(int64_t ns) { test_clock_ns += ns > 0 ? ns : 0; }
}  // namespace

Faults faults;

namespace {

// True when this call of op is the one (or one of those) chosen to fail.
bool fails(OsCall op) {
  int n = ++faults.calls[static_cast<int>(op)];
  if (faults.op != op) return false;
  return faults.fail_all ? n >= faults.nth : n == faults.nth;
}

}  // namespace

void fail_call(OsCall op, int nth, bool fail_all) {
  faults.op = op;
  faults.nth = faults.count(op) + nth;
  faults.fail_all = fail_all;
}

OsOps faulty_posix() {
  OsOps ops = os_posix;
  ops.open_rw = [](const char* path, OsStatus* status) {
    if (fails(OsCall::open_rw)) {
      *status = faults.status;
      return -1;
    }
    return os_posix.open_rw(path, status);
  };
  ops.create_new = [](const char* path, OsStatus* status) {
    if (fails(OsCall::create_new)) {
      *status = faults.status;
      return -1;
    }
    return os_posix.create_new(path, status);
  };
  ops.remove = [](const char* path) {
    return fails(OsCall::remove) ? faults.status : os_posix.remove(path);
  };
  ops.close = [](int fd) {
    int closed = os_posix.close(fd);
    return fails(OsCall::close) ? -1 : closed;
  };
  ops.read_at = [](int fd, void* buffer, size_t n, int64_t offset) {
    return os_posix.read_at(fd, buffer, fails(OsCall::read_at) && n > 0 ? n - 1 : n, offset);
  };
  ops.write_at = [](int fd, const void* buffer, size_t n, int64_t offset) {
    return os_posix.write_at(fd, buffer, fails(OsCall::write_at) && n > 0 ? n - 1 : n, offset);
  };
  ops.size = [](int fd) { return fails(OsCall::size) ? int64_t{-1} : os_posix.size(fd); };
  ops.set_size = [](int fd, int64_t length) {
    return fails(OsCall::set_size) ? -1 : os_posix.set_size(fd, length);
  };
  ops.lock = [](int fd, int64_t offset, int64_t len) {
    return fails(OsCall::lock) ? faults.lock_outcome : os_posix.lock(fd, offset, len);
  };
  ops.unlock = [](int fd, int64_t offset, int64_t len) {
    return fails(OsCall::unlock) ? faults.lock_outcome : os_posix.unlock(fd, offset, len);
  };
  ops.open_entry = [](const char* path, OsStatus* status) {
    if (fails(OsCall::open_entry)) {
      *status = faults.status;
      return -1;
    }
    return os_posix.open_entry(path, status);
  };
  ops.same_file = [](int fd, const char* path) {
    return !fails(OsCall::same_file) && os_posix.same_file(fd, path);
  };
  ops.rename = [](const char* from, const char* to, bool replace) {
    return fails(OsCall::rename) ? faults.status : os_posix.rename(from, to, replace);
  };
  ops.lock_shared = [](int fd, int64_t offset, int64_t len) {
    return fails(OsCall::lock_shared) ? faults.lock_outcome : os_posix.lock_shared(fd, offset, len);
  };
  ops.wait_next_second = [] { test_clock_ns = (test_clock_ns / 1000000000 + 1) * 1000000000; };
  ops.local_date = fixed_date;
  ops.now_ns = test_now;
  ops.sleep_ns = test_sleep;
  return ops;
}

FieldDef field(const char* name, char type, int16_t width, int16_t decimals) {
  FieldDef f{};
  std::memcpy(f.name, name, std::min(std::strlen(name), sizeof f.name));
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  return f;
}

void reset_engine() {
  output_of([] { d3reset(); });
}

void EngineTest::SetUp() {
  ops = os_posix;
  ops.local_date = fixed_date;
  ops.now_ns = test_now;
  ops.sleep_ns = test_sleep;
  os_ops = &ops;
  test_date = OsDate{91, 3, 5};
  test_clock_ns = kTestClockStart;
  batch_record_limit = kBatchRecords;
  faults = Faults{};
  reset_engine();
}

void EngineTest::use_faulty_os() {
  faults = Faults{};
  ops = faulty_posix();
  os_ops = &ops;
}

void EngineTest::TearDown() {
  faults = Faults{};
  reset_engine();
  batch_record_limit = kBatchRecords;
  os_ops = &os_posix;
}
