#include "engine/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
  output_of([] { reset_engine(); });
}

void EngineTest::use_faulty_os() {
  faults = Faults{};
  faults.short_io = true;
  if (!decorated) {  // once: a second call must not put the decorator under itself
    undecorated = ops;
    undecorated.wait_next_second = [] {
      test_clock_ns = (test_clock_ns / 1000000000 + 1) * 1000000000;
    };
    decorated = true;
  }
  ops = *with_faults(&undecorated);
  os_ops = &ops;
}

void EngineTest::TearDown() {
  faults = Faults{};
  output_of([] { reset_engine(); });
  batch_record_limit = kBatchRecords;
  os_ops = &os_posix;
}
