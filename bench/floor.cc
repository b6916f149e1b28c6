// The floor under qordan's conversion, for the benchmark's comparison only: the same bytes
// of the table's records made from a .dta with nothing else. It reads the data in 1 MiB
// blocks, builds each record (a blank deletion flag, then the data record's fields, which
// lie as the table's do in the benchmark's databases) straight into a 1 MiB output block,
// and writes the blocks: no engine, no locks, no count, no counter line.
//
//     floor DTA TABLE RECORD_SIZE HEADER_LENGTH [sync]    0, or 1 with a line on standard error
//
// RECORD_SIZE is the data record's fields (the table's record is one byte longer, its
// deletion flag first). The table gets HEADER_LENGTH zero bytes where the header goes, the
// records, and 0x1A. With `sync` the table and its directory are written to the disk before
// the end, as a program that syncs its table must.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;

int fail(const char* what) {
  std::fprintf(stderr, "floor: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool sync = argc == 6 && std::strcmp(argv[5], "sync") == 0;
  if (argc != 5 && !sync) return fail("usage: floor DTA TABLE RECORD_SIZE HEADER_LENGTH [sync]");
  const size_t record_size = std::strtoul(argv[3], nullptr, 10);
  const size_t header_length = std::strtoul(argv[4], nullptr, 10);
  if (record_size < 1 || record_size > 4095) return fail("a record size from 1 to 4095");
  std::FILE* data = std::fopen(argv[1], "rb");
  std::FILE* table = std::fopen(argv[2], "wb");
  if (data == nullptr || table == nullptr) return fail("cannot open the files");
  std::setvbuf(data, nullptr, _IONBF, 0);  // the blocks go straight to the system
  std::setvbuf(table, nullptr, _IONBF, 0);

  const size_t in_size = record_size + 1;
  const size_t out_size = record_size + 1;  // the deletion flag, then the fields
  std::vector<char> in(kBlock + in_size);
  std::vector<char> out(kBlock + out_size);
  std::vector<char> header(header_length);
  if (std::fwrite(header.data(), 1, header.size(), table) != header.size()) return fail("write");
  size_t have = 0;  // bytes in `in`, a record cut by the block's end first
  size_t built = 0;
  bool ended = false;
  while (!ended) {
    const size_t got = std::fread(in.data() + have, 1, kBlock, data);
    if (got == 0) break;
    have += got;
    size_t at = 0;
    for (; at + in_size <= have; at += in_size) {
      const unsigned char mark = static_cast<unsigned char>(in[at]);
      if (mark == 0x5C) {
        ended = true;
        break;
      }
      if (mark == 0xFE) continue;
      char* record = out.data() + built;
      record[0] = ' ';
      std::memcpy(record + 1, in.data() + at, record_size);
      built += out_size;
      if (built + out_size > kBlock) {
        if (std::fwrite(out.data(), 1, built, table) != built) return fail("write");
        built = 0;
      }
    }
    std::memmove(in.data(), in.data() + at, have - at);
    have -= at;
  }
  out[built++] = 0x1A;
  if (std::fwrite(out.data(), 1, built, table) != built) return fail("write");
  if (sync) {
    if (fsync(fileno(table)) != 0) return fail("sync");
    std::string folder(argv[2]);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0 || fsync(directory) != 0) return fail("sync the directory");
    close(directory);
  }
  if (std::fclose(table) != 0) return fail("write");
  std::fclose(data);
  return 0;
}
