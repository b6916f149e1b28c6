// The data file on Windows: the C runtime's binary descriptor, and a pipe looked into with
// PeekNamedPipe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include <cerrno>

#include "converter/data_input.h"

int64_t read_data_block(FILE* data, void* buffer, size_t n) {
  // One read of the system: _read of a binary descriptor is one ReadFile, 0 at the end of a
  // file and once a pipe's writer has gone.
  const unsigned most = n < (1u << 30) ? static_cast<unsigned>(n) : (1u << 30);
  return _read(_fileno(data), buffer, most);
}

bool data_arrives_within(FILE* data, int ms) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(data)));
  if (GetFileType(handle) != FILE_TYPE_PIPE) return true;  // a file: at once
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms);
  for (;;) {
    DWORD available = 0;
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) {
      // A pipe that cannot be looked into (Wine's pipes and FIFOs from Linux programs):
      // nothing is known to arrive, so what was gathered is written before the read waits.
      return GetLastError() != ERROR_NOT_SUPPORTED;  // else the writer has gone: the read says so
    }
    if (available > 0) return true;
    if (ms >= 0 && GetTickCount64() >= until) return false;
    Sleep(1);
  }
}

int first_read_error(FILE* data) {
  const int fd = _fileno(data);
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return 0;
  const __int64 at = _lseeki64(fd, 0, SEEK_CUR);
  char byte;
  const int error = _read(fd, &byte, 1) < 0 ? errno : 0;
  _lseeki64(fd, at, SEEK_SET);  // the byte stays for the conversion
  return error;
}

bool data_is_regular_file(FILE* data) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(data)));
  return GetFileType(handle) == FILE_TYPE_DISK;
}
