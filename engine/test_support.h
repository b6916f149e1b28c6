// Shared test fixtures of the engine: a scratch directory, an engine put back to its
// program-start state around every test, a fixed clock, file helpers, a second lock holder,
// and a copy of the OS seam whose calls are counted and can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/e3.h"
#include "engine/field_def.h"
#include "engine/os.h"
#include "tests/support/scratch_dir.h"

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);
// The path with a-z upper-cased, as the engine names (and reports) table files.
std::string upper(std::string path);

// Another holder of locks on a file: a second open file description, which conflicts with
// the engine's descriptors the way another program does.
struct OtherHolder {
  explicit OtherHolder(const std::string& path);
  ~OtherHolder();
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;
  bool lock(int64_t offset, int64_t len);
  bool lock_shared(int64_t offset, int64_t len);
  void unlock(int64_t offset, int64_t len);
  bool can_lock(int64_t offset, int64_t len);  // locks and releases at once
  int fd;
};

// The date every engine call sees while a test runs.
extern OsDate test_date;
// The clock (now_ns) every engine call sees while a test runs: it stands still, sleep_ns
// moves it on, and so does wait_next_second of faulty_posix(). Each test starts it at
// kTestClockStart, half a second into a second.
extern int64_t test_clock_ns;
inline constexpr int64_t kTestClockStart = 1766232000500000000;

// Closes every open table and forgets the workspace, as at program start.
void reset_engine();

// A field definition as a caller hands it to d3create; the name's first 11 bytes are kept.
FieldDef field(const char* name, char type, int16_t width, int16_t decimals = 0);

// Base of engine tests on real files: a scratch directory, the real OS with test_date as
// the clock, and a fresh engine. Output of the engine is captured per call by the helpers.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return scratch.path(name); }
  ScratchDir scratch;
  OsOps ops{};  // os_posix with the fixed clock; tests may patch entries
  // Swaps in faulty_posix() (counted calls, injectable faults, retries without waiting).
  void use_faulty_os();
};

// Calls through the seam that a test can make fail: the nth call of one operation from now
// on (counting from 1) fails once. Reads and writes then come back one byte short, opens and
// creates, entry opens and renames fail with `status`, size and set_size return -1, locks
// return `lock_outcome`, same_file answers false.
enum class OsCall { open_rw, create_new, remove, close, read_at, write_at, size, set_size, lock,
                    unlock, open_entry, same_file, rename, lock_shared, count };
struct Faults {
  int calls[static_cast<int>(OsCall::count)] = {};
  OsCall op = OsCall::count;  // none
  int nth = 0;
  OsStatus status = OsStatus::failed;
  LockOutcome lock_outcome = LockOutcome::failed;
  bool fail_all = false;  // every call of op from the nth on fails, not just one
  int count(OsCall call) const { return calls[static_cast<int>(call)]; }
};
extern Faults faults;

// os_posix with test_date and test_clock_ns as the clocks, waiting for a later second only
// on test_clock_ns, and every call counted and subject to `faults`.
OsOps faulty_posix();
void fail_call(OsCall op, int nth, bool fail_all = false);

// Runs f, returns what the engine reported meanwhile (through its output stream).
template <class F>
std::string output_of(F&& f) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* captured = open_memstream(&buffer, &size);
  FILE* before = e3output();
  e3set_output(captured);
  f();
  e3set_output(before);
  std::fclose(captured);
  std::string printed(buffer, size);
  std::free(buffer);
  return printed;
}
