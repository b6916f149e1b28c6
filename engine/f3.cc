/*
 * Passes file work to the system through os_ops and turns the answers into plain numbers. Opening,
 * locking and unlocking report a failure through e3report before returning it, while reads,
 * writes, sizes and closing hand back the seam's result unreported. The two name helpers touch no
 * file and only work on text.
 */
#include "engine/f3.h"

#include <cstring>

#include "engine/e3.h"
#include "engine/os.h"

namespace {

constexpr int kMaxHandle = INT16_MAX;

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int16_t f3open(const char* path, int mode) {
  OsStatus status = OsStatus::ok;
  int fd;
  int failure_code;
  if (mode == 1 || mode == 2) {
    failure_code = 100;
    // Only a denied removal ends here; after any other result, create_new decides.
    if (mode == 2 && os_ops->remove(path) == OsStatus::denied) {
      e3report(190, path, nullptr);
      return -1;
    }
    fd = os_ops->create_new(path, &status);
  } else {
    failure_code = 120;
    fd = os_ops->open_rw(path, &status);
  }
  if (fd > kMaxHandle) {  // a descriptor the 16-bit handle cannot carry: refuse, never cut
    os_ops->close(fd);
    fd = -1;
    // Failed rather than denied, so that the report below is 100 or 120 and not 190.
    status = OsStatus::failed;
  }
  if (fd < 0) {
    e3report(status == OsStatus::denied ? 190 : failure_code, path, nullptr);
    return -1;
  }
  return static_cast<int16_t>(fd);
}

int f3lock(int16_t handle, int wait, uint32_t offset, uint32_t length) {
  LockOutcome outcome = os_ops->lock(handle, offset, length);
  // Only held is worth another try; with wait set that makes three tries at most.
  for (int retry = 0; outcome == LockOutcome::held && wait != 0 && retry < 2; ++retry) {
    os_ops->wait_next_second();
    outcome = os_ops->lock(handle, offset, length);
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
  e3report(400, nullptr);
  return -1;
}

int f3unlock(int16_t handle, uint32_t offset, uint32_t length) {
  LockOutcome outcome = os_ops->unlock(handle, offset, length);
  if (outcome == LockOutcome::granted || outcome == LockOutcome::unsupported) return 0;
  e3report(450, nullptr);
  return -1;
}

int64_t f3read(int16_t handle, int64_t offset, void* buffer, int32_t count) {
  return os_ops->read_at(handle, buffer, static_cast<size_t>(count), offset);
}

int64_t f3write(int16_t handle, int64_t offset, const void* buffer, int32_t count) {
  return os_ops->write_at(handle, buffer, static_cast<size_t>(count), offset);
}

int64_t f3length(int16_t handle) { return os_ops->size(handle); }

int f3set_length(int16_t handle, int64_t length) { return os_ops->set_size(handle, length); }

int f3close(int16_t handle) { return os_ops->close(handle); }

void f3add_ext(char* dst, const char* src, const char* ext) {
  char name[kNameBuffer];
  size_t n = strnlen(src, kNameChars);
  std::memcpy(name, src, n);
  while (n > 0 && name[n - 1] == ' ') --n;
  for (size_t i = 0; i < n; ++i) {
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  }
  // Stops at the last point or separator: "A.B\CUST" has no extension, while "CUST." counts as
  // having one.
  size_t scan = n;
  while (scan > 0 && !is_separator(name[scan - 1]) && name[scan - 1] != '.') --scan;
  bool has_extension = scan > 0 && name[scan - 1] == '.';
  if (!has_extension) {
    if (ext[0] != '.') name[n++] = '.';
    // At most 144 characters are used by now, which leaves 15 for ext and one for the final zero.
    // ext keeps its case: "cust" with "dbf" gives "CUST.dbf".
    size_t room = sizeof name - 1 - n;
    size_t ext_len = strnlen(ext, room);
    std::memcpy(name + n, ext, ext_len);
    n += ext_len;
  }
  name[n] = 0;
  std::memcpy(dst, name, n + 1);
}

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
    // Begins at n itself, since the point may be the ninth character. "CUSTOMER1.DBF" with both
    // flags 0 has n = 8, meets no point from there down and gives "CUSTOMER".
    for (size_t p = n + 1; p-- > 0;) {
      if (start[p] == '.') {
        n = p;
        break;
      }
    }
  }
  // memmove, because dst may overlap src.
  std::memmove(dst, start, n);
  dst[n] = 0;
}
