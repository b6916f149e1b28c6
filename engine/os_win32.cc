// Windows implementation of the OS seam. Files are opened sharing read, write and delete,
// so nothing is denied to other programs; the file system matches names ignoring case by
// itself. Descriptors are slots of a small table of handles, numbered from 3 upward like the
// lowest free descriptor of a POSIX process, so that they fit the engine's 16-bit handles.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/os.h"
#include "engine/utf16.h"

namespace {

constexpr int kFirstSlot = 3;
// Slot fd - kFirstSlot: the handle; INVALID_HANDLE_VALUE when free; kClosedEarly when the
// handle was closed for a rename (win32_rename) and the descriptor waits for its close.
std::vector<HANDLE> slots;
const HANDLE kClosedEarly = nullptr;

int take_slot(HANDLE handle) {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == INVALID_HANDLE_VALUE) {
      slots[i] = handle;
      return static_cast<int>(i) + kFirstSlot;
    }
  }
  slots.push_back(handle);
  return static_cast<int>(slots.size()) - 1 + kFirstSlot;
}

// The system error of the latest call that failed (0: none since the start or clear_error),
// and its text once asked for.
DWORD last_failure = 0;
std::string last_failure_text;

// Keeps error as the latest failure's reason; returns it.
DWORD failed_with(DWORD error) {
  last_failure = error != 0 ? error : ERROR_GEN_FAILURE;
  return error;
}

// The system's words for the latest failure, as the programs carry text (UTF-8), without the
// line end that FormatMessage puts after them.
const char* win32_last_error() {
  if (last_failure == 0) return nullptr;
  wchar_t words[512];
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     last_failure, 0, words, sizeof words / sizeof words[0], nullptr);
  if (length == 0) {
    last_failure_text = "Windows error " + std::to_string(last_failure);
  } else {
    last_failure_text = utf8_from_utf16(reinterpret_cast<const char16_t*>(words), length);
  }
  while (!last_failure_text.empty() &&
         (last_failure_text.back() == '\n' || last_failure_text.back() == '\r' ||
          last_failure_text.back() == ' ')) {
    last_failure_text.pop_back();
  }
  return last_failure_text.c_str();
}

HANDLE handle_of(int fd) {
  if (fd < kFirstSlot || static_cast<size_t>(fd - kFirstSlot) >= slots.size()) {
    return INVALID_HANDLE_VALUE;
  }
  return slots[static_cast<size_t>(fd - kFirstSlot)];
}

// The name as Windows has it: the programs carry names as the bytes of their UTF-16
// (engine/utf16.h). Empty for bytes that stand for no name.
std::wstring wide_name(const char* path) {
  std::u16string text;
  if (!utf16_from_utf8(path, std::strlen(path), &text)) return std::wstring();
  return std::wstring(text.begin(), text.end());
}

// The status of a failure, which is kept as the latest.
OsStatus status_of(DWORD error) {
  failed_with(error);
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return OsStatus::denied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OsStatus::missing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return OsStatus::exists;
    default:
      return OsStatus::failed;
  }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int open_with(const char* path, DWORD disposition, OsStatus* status) {
  std::wstring name = wide_name(path);
  if (name.empty()) {
    *status = status_of(ERROR_INVALID_NAME);
    return -1;
  }
  if (disposition == OPEN_EXISTING) {
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      *status = status_of(ERROR_ACCESS_DENIED);
      return -1;
    }
  }
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *status = status_of(GetLastError());
    return -1;
  }
  *status = OsStatus::ok;
  return take_slot(handle);
}

int win32_open_rw(const char* path, OsStatus* status) {
  return open_with(path, OPEN_EXISTING, status);
}

// CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken.
int win32_create_new(const char* path, OsStatus* status) {
  return open_with(path, CREATE_NEW, status);
}

OsStatus win32_remove(const char* path) {
  std::wstring name = wide_name(path);
  if (name.empty()) return status_of(ERROR_INVALID_NAME);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return status_of(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return status_of(ERROR_ACCESS_DENIED);
  if (DeleteFileW(name.c_str()) == 0) return status_of(GetLastError());
  return OsStatus::ok;
}

int win32_close(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    failed_with(ERROR_INVALID_HANDLE);
    return -1;
  }
  slots[static_cast<size_t>(fd - kFirstSlot)] = INVALID_HANDLE_VALUE;
  if (handle == kClosedEarly) return 0;
  if (CloseHandle(handle) != 0) return 0;
  failed_with(GetLastError());
  return -1;
}

OVERLAPPED at_offset(int64_t offset) {
  OVERLAPPED place;
  std::memset(&place, 0, sizeof place);
  place.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return place;
}

// Reads and writes go at the handle's own position, set first: one given in an OVERLAPPED
// costs Wine a round trip to its server for each transfer, to post a completion no one
// waits for. The handles are the engine's alone, so nothing else moves their position.
bool seek_to(HANDLE handle, int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return offset >= 0 && SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

// One transfer is kept well below 4 GiB, the most a DWORD count can say.
constexpr size_t kMaxTransfer = size_t{1} << 30;

int64_t win32_read_at(int fd, void* buffer, size_t n, int64_t offset) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    failed_with(ERROR_INVALID_HANDLE);
    return -1;
  }
  size_t done = 0;
  if (!seek_to(handle, offset)) {
    failed_with(GetLastError());
    return -1;
  }
  while (done < n) {
    DWORD want = static_cast<DWORD>(n - done < kMaxTransfer ? n - done : kMaxTransfer);
    DWORD got = 0;
    if (ReadFile(handle, static_cast<char*>(buffer) + done, want, &got, nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      failed_with(error);
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int64_t win32_write_at(int fd, const void* buffer, size_t n, int64_t offset) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    failed_with(ERROR_INVALID_HANDLE);
    return -1;
  }
  size_t done = 0;
  if (!seek_to(handle, offset)) {
    failed_with(GetLastError());
    return -1;
  }
  while (done < n) {
    DWORD want = static_cast<DWORD>(n - done < kMaxTransfer ? n - done : kMaxTransfer);
    DWORD put = 0;
    if (WriteFile(handle, static_cast<const char*>(buffer) + done, want, &put, nullptr) == 0 ||
        put == 0) {
      failed_with(put == 0 ? ERROR_DISK_FULL : GetLastError());
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    done += put;
  }
  return static_cast<int64_t>(done);
}

// Windows has no gathered write for buffered files, and each WriteFile is a system call (under
// Wine a round trip to its server): the parts are copied into one buffer, kept for the next
// call, and written at once. Should the buffer not grow, they go one after another, and a
// short one ends the write.
int64_t win32_write_parts_at(int fd, const OsPart* parts, int count, int64_t offset) {
  static char* joined = nullptr;
  static size_t joined_size = 0;
  if (count == 1) return win32_write_at(fd, parts[0].bytes, parts[0].size, offset);
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].size;
  if (total > joined_size) {
    if (char* grown = static_cast<char*>(std::realloc(joined, total))) {
      joined = grown;
      joined_size = total;
    }
  }
  if (total <= joined_size) {
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
      if (parts[i].size == 0) continue;
      std::memcpy(joined + at, parts[i].bytes, parts[i].size);
      at += parts[i].size;
    }
    return win32_write_at(fd, joined, total, offset);
  }
  int64_t done = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t put = win32_write_at(fd, parts[i].bytes, parts[i].size, offset + done);
    if (put < 0) return done > 0 ? done : -1;
    done += put;
    if (static_cast<size_t>(put) < parts[i].size) break;
  }
  return done;
}

int64_t win32_size(int fd) {
  LARGE_INTEGER size;
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || GetFileSizeEx(handle, &size) == 0) {
    failed_with(handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError());
    return -1;
  }
  return static_cast<int64_t>(size.QuadPart);
}

// The bytes a longer file gains read as zeros.
int win32_set_size(int fd, int64_t length) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || length < 0) {
    failed_with(handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = length;
  if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0) return 0;
  failed_with(GetLastError());
  return -1;
}

LockOutcome lock_outcome(DWORD error) {
  switch (error) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return LockOutcome::held;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return LockOutcome::unsupported;
    default:
      failed_with(error);
      return LockOutcome::failed;
  }
}

// Windows locks belong to the handle: a second handle of this process conflicts like
// another program. They are mandatory, which the protocol's ranges beyond the data never feel.
LockOutcome lock_range(int fd, DWORD flags, int64_t offset, int64_t len) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || offset < 0 || len <= 0) {
    return lock_outcome(handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE
                                                       : ERROR_INVALID_PARAMETER);
  }
  OVERLAPPED place = at_offset(offset);
  const uint64_t length = static_cast<uint64_t>(len);
  if (LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32),
                 &place) != 0) {
    return LockOutcome::granted;
  }
  return lock_outcome(GetLastError());
}

LockOutcome win32_lock(int fd, int64_t offset, int64_t len) {
  return lock_range(fd, LOCKFILE_EXCLUSIVE_LOCK, offset, len);
}

LockOutcome win32_lock_shared(int fd, int64_t offset, int64_t len) {
  return lock_range(fd, 0, offset, len);
}

// A range that was not locked is free after the call, as a POSIX unlock has it.
LockOutcome win32_unlock(int fd, int64_t offset, int64_t len) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || offset < 0 || len <= 0) {
    return lock_outcome(handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE
                                                       : ERROR_INVALID_PARAMETER);
  }
  OVERLAPPED place = at_offset(offset);
  const uint64_t length = static_cast<uint64_t>(len);
  if (UnlockFileEx(handle, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &place) != 0) {
    return LockOutcome::granted;
  }
  DWORD error = GetLastError();
  return error == ERROR_NOT_LOCKED ? LockOutcome::granted : lock_outcome(error);
}

// A name is something other than a regular file: a directory, a link or other reparse
// point (never followed), or a device.
bool is_special(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                        FILE_ATTRIBUTE_DEVICE)) != 0;
}

int win32_open_entry(const char* path, OsStatus* status) {
  std::wstring name = wide_name(path);
  if (name.empty()) {
    *status = status_of(ERROR_INVALID_NAME);
    return -1;
  }
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *status = status_of(GetLastError());
    return -1;
  }
  if (is_special(attributes)) {
    failed_with(ERROR_INVALID_FUNCTION);
    *status = OsStatus::special;
    return -1;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    *status = status_of(ERROR_ACCESS_DENIED);
    return -1;
  }
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *status = status_of(GetLastError());
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
      is_special(info.dwFileAttributes)) {  // what was put there after the look
    CloseHandle(handle);
    failed_with(ERROR_INVALID_FUNCTION);
    *status = OsStatus::special;
    return -1;
  }
  *status = OsStatus::ok;
  return take_slot(handle);
}

// The same volume and file index: the very file, whatever the name's spelling.
bool win32_same_file(int fd, const char* path) {
  HANDLE open_file = handle_of(fd);
  std::wstring name = wide_name(path);
  if (open_file == INVALID_HANDLE_VALUE || name.empty()) return false;
  HANDLE named = CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = GetFileInformationByHandle(open_file, &a) != 0 &&
              GetFileInformationByHandle(named, &b) != 0 &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
              a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

// Closes the handles of this program on the file that path names; their descriptors stay
// taken, and fail every call but close, until they are closed. True when there was any.
bool close_handles_on(const char* path) {
  bool closed = false;
  for (size_t i = 0; i < slots.size(); ++i) {
    const int fd = static_cast<int>(i) + kFirstSlot;
    if (slots[i] == INVALID_HANDLE_VALUE || slots[i] == kClosedEarly) continue;
    if (!win32_same_file(fd, path)) continue;
    CloseHandle(slots[i]);
    slots[i] = kClosedEarly;
    closed = true;
  }
  return closed;
}

// MoveFileExW renames in one step; without MOVEFILE_REPLACE_EXISTING it refuses a taken
// name. The files involved are open sharing delete, which a rename needs. Windows does not
// replace a file that is open anywhere, which refuses a table another program uses. A file
// open in this program only is the engine's own look at the old table (every table it has
// open otherwise is marked in use, and the look finds that first): those handles are closed,
// releasing the look's lock a moment before the rename rather than after it, and the rename
// is tried again.
OsStatus win32_rename(const char* from, const char* to, bool replace) {
  std::wstring source = wide_name(from);
  std::wstring target = wide_name(to);
  if (source.empty() || target.empty()) return status_of(ERROR_INVALID_NAME);
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (MoveFileExW(source.c_str(), target.c_str(), flags) != 0) return OsStatus::ok;
  DWORD error = GetLastError();
  if (replace && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
      close_handles_on(to)) {
    if (MoveFileExW(source.c_str(), target.c_str(), flags) != 0) return OsStatus::ok;
    error = GetLastError();
  }
  return status_of(error);
}

// The system tells no spellings apart: a name has one file, whatever case it is given in.
int win32_spellings(const char*, char*, size_t) { return 0; }

// The system time in 100-nanosecond units since 1601, whose whole seconds are the clock's.
uint64_t now_ticks() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

constexpr uint64_t kTicksFrom1601To1970 = 116444736000000000u;

int64_t win32_now_ns() {
  return static_cast<int64_t>(now_ticks() - kTicksFrom1601To1970) * 100;
}

// Sleep counts whole milliseconds: rounded up, so that the time asked for has passed.
void win32_sleep_ns(int64_t ns) {
  if (ns <= 0) return;
  Sleep(static_cast<DWORD>((ns + 999999) / 1000000));
}

void win32_wait_next_second() {
  constexpr uint64_t kTicksPerSecond = 10000000u;
  const uint64_t start = now_ticks() / kTicksPerSecond;
  for (;;) {
    const uint64_t now = now_ticks();
    if (now / kTicksPerSecond != start) return;
    const uint64_t rest_ms = (kTicksPerSecond - now % kTicksPerSecond) / 10000u + 1;
    Sleep(static_cast<DWORD>(rest_ms));
  }
}

OsDate win32_local_date() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return OsDate{static_cast<uint8_t>(local.wYear - 1900), static_cast<uint8_t>(local.wMonth),
                static_cast<uint8_t>(local.wDay)};
}

}  // namespace

// FlushFileBuffers: the file's data and its length to the disk. Windows has no sync of a
// directory's names (a rename is its file system's own business): sync_directory does nothing.
int win32_sync(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    failed_with(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (FlushFileBuffers(handle)) return 0;
  // A handle of a device or pipe, which has nothing to flush, is no write error.
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_FUNCTION) return 0;
  failed_with(error);
  return -1;
}

const OsOps os_win32 = {
    .open_rw = win32_open_rw,
    .create_new = win32_create_new,
    .remove = win32_remove,
    .close = win32_close,
    .read_at = win32_read_at,
    .write_at = win32_write_at,
    .size = win32_size,
    .set_size = win32_set_size,
    .lock = win32_lock,
    .unlock = win32_unlock,
    .wait_next_second = win32_wait_next_second,
    .local_date = win32_local_date,
    .now_ns = win32_now_ns,
    .sleep_ns = win32_sleep_ns,
    .open_entry = win32_open_entry,
    .same_file = win32_same_file,
    .rename = win32_rename,
    .lock_shared = win32_lock_shared,
    .write_parts_at = win32_write_parts_at,
    .create_exact = win32_create_new,  // names are matched ignoring case by the system itself
    .spellings = win32_spellings,
    .forget_listings = [] {},
    .open_entry_exact = win32_open_entry,  // the system matches names ignoring case
    .remove_exact = win32_remove,
    .sync = win32_sync,
    .sync_directory = [](const char*) { return 0; },
    .last_error = win32_last_error,
    .clear_error = [] { last_failure = 0; },
};

const OsOps* os_ops = &os_win32;
