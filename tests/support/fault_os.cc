#include "tests/support/fault_os.h"

#include <cerrno>
#include <cstring>
#include <vector>

Faults faults;

namespace {

const OsOps* base = os_ops;  // the system's own table, as the engine starts with it

// The reason of the latest failure made here, while it is the latest: the decorated table's
// own is cleared when one is made, and is the newer one when it has one.
const char* made_reason = nullptr;

// The system's words for a failure made as `faults` says: a status as the system gives it,
// EIO for a read, write, lock or anything else that fails.
const char* reason_made() {
  switch (faults.status) {
    case OsStatus::denied:
      return std::strerror(EACCES);
    case OsStatus::missing:
      return std::strerror(ENOENT);
    case OsStatus::exists:
      return std::strerror(EEXIST);
    default:
      return std::strerror(EIO);
  }
}

// True when this call of op is the one (or one of those) chosen to fail.
bool chosen(OsCall op) {
  ++faults.calls[static_cast<int>(op)];
  if (faults.only != OsCall::count && faults.only != op) return false;
  long n = ++faults.counted;
  if (faults.fail_at == 0 || n < faults.fail_at) return false;
  if (n > faults.fail_at) return faults.lasting;
  faults.failed_call = os_call_name(op);
  return true;
}

// As chosen; a failure made is the latest.
bool fails(OsCall op) {
  if (!chosen(op)) return false;
  // Answers rather than failures: a short transfer, a lock held or unsupported, another file.
  const bool answer = (faults.short_io && (op == OsCall::read_at || op == OsCall::write_at)) ||
                      ((op == OsCall::lock || op == OsCall::lock_shared) &&
                       faults.lock_outcome != LockOutcome::failed) ||
                      op == OsCall::same_file;
  if (!answer) {
    if (base->clear_error != nullptr) base->clear_error();
    made_reason = reason_made();
  }
  return true;
}

const OsOps kFaultyOps = {
    .open_rw = [](const char* path, OsStatus* status) {
      if (fails(OsCall::open_rw)) {
        *status = faults.status;
        return -1;
      }
      return base->open_rw(path, status);
    },
    .create_new = [](const char* path, OsStatus* status) {
      if (fails(OsCall::create_new)) {
        *status = faults.status;
        return -1;
      }
      return base->create_new(path, status);
    },
    .remove = [](const char* path) {
      return fails(OsCall::remove) ? faults.status : base->remove(path);
    },
    .close = [](int fd) {
      int closed = base->close(fd);
      return fails(OsCall::close) ? -1 : closed;
    },
    .read_at = [](int fd, void* buffer, size_t n, int64_t offset) {
      if (!fails(OsCall::read_at)) return base->read_at(fd, buffer, n, offset);
      if (!faults.short_io) return int64_t{-1};
      return base->read_at(fd, buffer, n > 0 ? n - 1 : 0, offset);
    },
    .write_at = [](int fd, const void* buffer, size_t n, int64_t offset) {
      if (!fails(OsCall::write_at)) return base->write_at(fd, buffer, n, offset);
      if (!faults.short_io) return int64_t{-1};
      return base->write_at(fd, buffer, n > 0 ? n - 1 : 0, offset);
    },
    .size = [](int fd) { return fails(OsCall::size) ? int64_t{-1} : base->size(fd); },
    .set_size = [](int fd, int64_t length) {
      return fails(OsCall::set_size) ? -1 : base->set_size(fd, length);
    },
    .lock = [](int fd, int64_t offset, int64_t len) {
      return fails(OsCall::lock) ? faults.lock_outcome : base->lock(fd, offset, len);
    },
    .unlock = [](int fd, int64_t offset, int64_t len) {
      return fails(OsCall::unlock) ? LockOutcome::failed : base->unlock(fd, offset, len);
    },
    .wait_next_second = [] { base->wait_next_second(); },
    .local_date = [] { return base->local_date(); },
    .now_ns = [] { return base->now_ns(); },
    .sleep_ns = [](int64_t ns) { base->sleep_ns(ns); },
    .open_entry = [](const char* path, OsStatus* status) {
      if (fails(OsCall::open_entry)) {
        *status = faults.status;
        return -1;
      }
      return base->open_entry(path, status);
    },
    .same_file = [](int fd, const char* path) {
      return !fails(OsCall::same_file) && base->same_file(fd, path);
    },
    .rename = [](const char* from, const char* to, bool replace) {
      return fails(OsCall::rename) ? faults.status : base->rename(from, to, replace);
    },
    .lock_shared = [](int fd, int64_t offset, int64_t len) {
      return fails(OsCall::lock_shared) ? faults.lock_outcome : base->lock_shared(fd, offset, len);
    },
    // Counted as a write_at: one write of the system, as the engine sees it.
    .write_parts_at = [](int fd, const OsPart* parts, int count, int64_t offset) {
      ++faults.gathered_writes;
      if (!fails(OsCall::write_at)) return base->write_parts_at(fd, parts, count, offset);
      if (!faults.short_io) return int64_t{-1};
      std::vector<OsPart> shorter(parts, parts + count);  // all but the last byte
      while (!shorter.empty() && shorter.back().size == 0) shorter.pop_back();
      if (!shorter.empty()) --shorter.back().size;
      return base->write_parts_at(fd, shorter.data(), static_cast<int>(shorter.size()), offset);
    },
    // Counted as a create_new: a create that differs only in how the name is matched.
    .create_exact = [](const char* path, OsStatus* status) {
      if (fails(OsCall::create_new)) {
        *status = faults.status;
        return -1;
      }
      return base->create_exact(path, status);
    },
    // A look at a directory, uncounted as the clocks are.
    .spellings = [](const char* path, char* names, size_t size) {
      return base->spellings(path, names, size);
    },
    .forget_listings = [] { base->forget_listings(); },
    // Counted as what they differ from in how the name is matched only.
    .open_entry_exact = [](const char* path, OsStatus* status) {
      if (fails(OsCall::open_entry)) {
        *status = faults.status;
        return -1;
      }
      return base->open_entry_exact(path, status);
    },
    .remove_exact = [](const char* path) {
      return fails(OsCall::remove) ? faults.status : base->remove_exact(path);
    },
    .sync = [](int fd) { return fails(OsCall::sync) ? -1 : base->sync(fd); },
    .sync_directory = [](const char* path) {
      return fails(OsCall::sync_directory) ? -1 : base->sync_directory(path);
    },
    .last_error = []() -> const char* {
      const char* own = base->last_error != nullptr ? base->last_error() : nullptr;
      return own != nullptr ? own : made_reason;
    },
    .clear_error = [] {
      made_reason = nullptr;
      if (base->clear_error != nullptr) base->clear_error();
    },
};

}  // namespace

// Starting from op's own total turns nth into an absolute number: after 7 reads, nth 2 sets
// counted to 7 and fail_at to 9.
void fail_call(OsCall op, long nth, bool lasting) {
  faults.only = op;
  faults.counted = faults.count(op);
  faults.fail_at = faults.counted + nth;
  faults.lasting = lasting;
}

// decorated must not be the decorator's own table, or a forwarded call would come back here
// without end. The settings and counters in `faults` stay as they are.
const OsOps* with_faults(const OsOps* decorated) {
  base = decorated;
  return &kFaultyOps;
}
