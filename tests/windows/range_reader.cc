// Another Windows program reading a table while qordan.exe converts into it: reads LENGTH
// bytes at OFFSET with ReadFile, as any reader of the records there does. Usage:
//   range_reader TABLE OFFSET LENGTH          one read: prints "read N", or "refused" (a byte
//                                             of the range is locked) and ends with status 1
//   range_reader TABLE OFFSET LENGTH RECORDS  reads again and again until the table's header
//                                             counts RECORDS records, then prints
//                                             "refused R of N" (the reads refused, of all)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

enum class Read { done, refused, failed };

Read read_at(HANDLE file, unsigned long long offset, std::vector<char>& buffer, DWORD* got) {
  OVERLAPPED place = {};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  *got = 0;
  if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), got, &place) != 0) {
    return Read::done;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF) return Read::done;
  return error == ERROR_LOCK_VIOLATION ? Read::refused : Read::failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: range_reader TABLE OFFSET LENGTH [RECORDS]\n");
    return 2;
  }
  const unsigned long long offset = std::strtoull(argv[2], nullptr, 10);
  std::vector<char> buffer(std::strtoul(argv[3], nullptr, 10));
  HANDLE file = CreateFileA(argv[1], GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open\n");
    return 2;
  }
  DWORD got = 0;
  if (argc == 4) {
    const Read read = read_at(file, offset, buffer, &got);
    if (read == Read::done) std::printf("read %lu\n", static_cast<unsigned long>(got));
    std::printf("%s", read == Read::refused ? "refused\n" : read == Read::failed ? "failed\n" : "");
    return read == Read::done ? 0 : 1;
  }
  const unsigned long records = std::strtoul(argv[4], nullptr, 10);
  unsigned long refused = 0, reads = 0;
  std::vector<char> header(8);
  for (;;) {
    DWORD header_got = 0;
    if (read_at(file, 0, header, &header_got) == Read::done && header_got == 8) {
      const unsigned long count = static_cast<unsigned char>(header[4]) |
                                  static_cast<unsigned char>(header[5]) << 8 |
                                  static_cast<unsigned char>(header[6]) << 16 |
                                  static_cast<unsigned long>(static_cast<unsigned char>(header[7])) << 24;
      if (count >= records) break;
    }
    const Read read = read_at(file, offset, buffer, &got);
    if (read == Read::failed) {
      std::printf("failed\n");
      return 1;
    }
    ++reads;
    if (read == Read::refused) ++refused;
  }
  std::printf("refused %lu of %lu\n", refused, reads);
  CloseHandle(file);
  return 0;
}
