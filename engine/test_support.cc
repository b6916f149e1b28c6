/*
 * Runs the engine on a table of system calls that each test owns, with date and clock read from
 * two globals. SetUp copies the real table, swaps in the fixed clocks and points os_ops at the
 * copy before it resets the engine, so the reset already runs on them. use_faulty_os rebuilds that
 * table as a fault decorator over its former contents. TearDown resets once more, then restores
 * the real table.
 */
#include "engine/test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/d3batch.h"
#include "engine/d3open.h"
#include "engine/engine.h"
#include "engine/handle_pool.h"
#include "engine/memory.h"
#include "engine/text.h"

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Spelt exactly so, also where the file system ignores case.
bool file_exists(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path wanted(path);
  const fs::path dir = wanted.parent_path();
  std::error_code error;
  // A directory that cannot be opened sets error, which ends the loop at once and gives false.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, error), end;
       !error && it != end; it.increment(error)) {
    if (it->path().filename() == wanted.filename()) return true;
  }
  return false;
}

std::string upper(std::string path) {
  for (char& c : path) c = ascii_upper(c);
  return path;
}

OsDate test_date{91, 3, 5};
int64_t test_clock_ns = kFixedClockNs;

namespace {
// The system's own table (os_posix or os_win32), as the engine starts with it.
const OsOps& real = *os_ops;
OsDate fixed_date() { return test_date; }
int64_t test_now() { return test_clock_ns; }
void test_sleep(int64_t ns) { test_clock_ns += ns > 0 ? ns : 0; }
}  // namespace

// Still the system's table while os_ops points at a fixture's: real is bound to the table, not to
// the pointer.
const OsOps& system_os() { return real; }

void EngineTest::SetUp() {
  ops = real;
  ops.local_date = fixed_date;
  ops.now_ns = test_now;
  ops.sleep_ns = test_sleep;
  os_ops = &ops;
  test_date = OsDate{91, 3, 5};
  test_clock_ns = kFixedClockNs;
  batch_record_limit = kBatchRecords;
  faults = Faults{};
  output_of([] { reset_engine(); });
}

void EngineTest::use_faulty_os() {
  faults = Faults{};
  faults.short_io = true;
  if (!decorated) {  // once: a second call must not put the decorator under itself
    undecorated = ops;
    // Rounds up to the next whole second: 1.5 s becomes 2 s, and exactly 2 s becomes 3 s.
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
  // ops ends with the fixture, so os_ops must leave it, but only after the reset has run on it.
  os_ops = &real;
}

void TextTableTest::SetUp() {
  EngineTest::SetUp();
  FieldDef f{};
  std::strcpy(f.name, "TEXT");
  f.type = 'C';
  f.width = 4;
  ASSERT_GE(d3create(path("r").c_str(), &f, 1, 0), 0) << last_system_reason();
}

// Copies four bytes and no terminator, so text needs at least four characters.
void TextTableTest::put(const char* text) { std::memcpy(d3record() + 1, text, 4); }

void TextTableTest::append(const char* text) {
  put(text);
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
}
