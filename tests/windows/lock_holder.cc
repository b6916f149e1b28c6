// Another Windows program on a shared table: holds an exclusive LockFileEx lock until told to
// let go. Usage: lock_holder TABLE OFFSET LENGTH. Prints "locked" once the range is held (or
// "refused" and ends with status 1), then waits for a line, or the end, on standard input,
// releases the range and exits.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lock_holder TABLE OFFSET LENGTH\n");
    return 2;
  }
  const unsigned long long offset = std::strtoull(argv[2], nullptr, 10);
  const unsigned long long length = std::strtoull(argv[3], nullptr, 10);
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED place = {};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  if (file == INVALID_HANDLE_VALUE ||
      LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 static_cast<DWORD>(length & 0xFFFFFFFFu), static_cast<DWORD>(length >> 32),
                 &place) == 0) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  char line[16];
  (void)std::fgets(line, sizeof line, stdin);
  UnlockFileEx(file, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
               static_cast<DWORD>(length >> 32), &place);
  CloseHandle(file);
  std::printf("released\n");
  return 0;
}
