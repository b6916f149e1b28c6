// The other lock holder on Linux: an open file description of its own, with OFD locks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/test_support.h"

namespace {

// A conflicting lock makes F_OFD_SETLK fail at once instead of waiting. It needs l_pid to be 0,
// which the zero-initialisation provides. A len of 0 covers everything from offset to the end of
// the file, however far it grows.
bool set_lock(intptr_t fd, short type, int64_t offset, int64_t len) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = offset;
  region.l_len = len;
  return fcntl(static_cast<int>(fd), F_OFD_SETLK, &region) == 0;
}

}  // namespace

OtherHolder::OtherHolder(const std::string& path) : file_(open(path.c_str(), O_RDWR)) {
  if (file_ < 0) std::abort();
}

OtherHolder::~OtherHolder() { close(static_cast<int>(file_)); }

bool OtherHolder::lock(int64_t offset, int64_t len) { return set_lock(file_, F_WRLCK, offset, len); }

bool OtherHolder::lock_shared(int64_t offset, int64_t len) {
  return set_lock(file_, F_RDLCK, offset, len);
}

void OtherHolder::unlock(int64_t offset, int64_t len) { set_lock(file_, F_UNLCK, offset, len); }

// Locks of one open file description never conflict with each other, so a range this holder
// already has passes the test and is then released.
bool OtherHolder::can_lock(int64_t offset, int64_t len) {
  if (!lock(offset, len)) return false;
  unlock(offset, len);
  return true;
}
