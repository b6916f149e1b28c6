// The lock protocol shared with other programs: one byte per record beyond the data, the
// header as record 0, the whole file as one long range.
#include "engine/d3batch.h"
#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/file_access.h"

int d3lock(int32_t n, int wait) {
  DataFile* table = d3current_or_report();
  if (table == nullptr || d3round(table) != 0) return -1;
  if (n < -1) n = -1;
  if (table->lock_state == LockState::whole_file) return 0;
  if (n > 0 && n == table->locked_record) return 0;
  if (n == 0 && table->lock_state == LockState::header) return 0;
  if (n == -1 && d3unlock(-1) != 0) return -1;
  if (n > 0 && table->locked_record > 0 && d3unlock(1) != 0) return -1;

  uint32_t offset = n > 0 ? kLockBase + static_cast<uint32_t>(n) : kLockBase;
  uint32_t length = n == -1 ? kLockWholeLength : 1;
  int locked = f3lock(table->handle, wait, offset, length);
  if (locked == 0) {
    if (n > 0) {
      table->locked_record = n;
    } else {
      table->lock_state = n == 0 ? LockState::header : LockState::whole_file;
    }
    return 0;
  }
  if (locked == -2) {
    ErrorCode code = n > 0    ? ErrorCode::record_in_use
                     : n == 0 ? ErrorCode::header_in_use
                              : ErrorCode::file_in_use;
    e3report(code, table->file_name, nullptr);
  }
  return locked;
}

int d3unlock(int32_t which) {
  DataFile* table = d3current_or_report();
  if (table == nullptr) return -1;
  // Records gathered while a lock is held reach the file before it goes; the locks go anyway.
  const int settled = d3round(table);
  if (table->lock_state == LockState::whole_file && which == -1) {
    int released = f3unlock(table->handle, kLockBase, kLockWholeLength);
    table->lock_state = LockState::none;
    table->locked_record = 0;
    return settled != 0 ? -1 : released;
  }
  int result = 0;
  if (table->lock_state == LockState::header && (which == -1 || which == 0)) {
    result = f3unlock(table->handle, kLockBase, 1);
    table->lock_state = LockState::none;
  }
  if (table->locked_record > 0 && (which == -1 || which > 0)) {
    result = f3unlock(table->handle, kLockBase + static_cast<uint32_t>(table->locked_record), 1);
    table->locked_record = 0;
  }
  return settled != 0 ? -1 : result;
}
