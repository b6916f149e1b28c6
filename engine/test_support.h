// The engine suite's fixtures over tests/support: an engine put back to its program-start
// state around every test, a fixed clock, file helpers and a second lock holder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/error_report.h"
#include "engine/field_def.h"
#include "engine/os.h"
#include "tests/support/engine_support.h"
#include "tests/support/fault_os.h"
#include "tests/support/printed.h"
#include "tests/support/scratch_dir.h"

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);  // spelt exactly so
// The path with a-z upper-cased, as the engine names (and reports) table files.
std::string upper(std::string path);

// Another holder of locks on a file: a second open file description (on Windows a second
// handle), which conflicts with the engine's descriptors the way another program does.
// test_lock_posix.cc or test_lock_win32.cc.
struct OtherHolder {
  explicit OtherHolder(const std::string& path);
  ~OtherHolder();
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;
  bool lock(int64_t offset, int64_t len);
  bool lock_shared(int64_t offset, int64_t len);
  void unlock(int64_t offset, int64_t len);
  bool can_lock(int64_t offset, int64_t len);  // locks and releases at once

 private:
  intptr_t file_;  // the descriptor, or the handle
};

// The system's own table (os_posix or os_win32), as the engine starts with it.
const OsOps& system_os();

// The date every engine call sees while a test runs.
extern OsDate test_date;
// The clock (now_ns) every engine call sees while a test runs: it stands still, sleep_ns
// moves it on, and so does wait_next_second once use_faulty_os() has run. Each test starts it at
// kFixedClockNs (tests/support/engine_support.h).
extern int64_t test_clock_ns;

// Base of engine tests on real files: a scratch directory, the real OS with test_date as
// the clock, and a fresh engine. Output of the engine is captured per call by output_of
// (tests/support/engine_support.h).
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return scratch.path(name); }
  ScratchDir scratch;
  OsOps ops{};  // the system's table with the fixed clocks; tests may patch entries
  // Makes `ops` the fault decorator (tests/support/fault_os.h) over what it was, with
  // `faults` cleared but for short_io (a failing read or write of the engine suite comes one
  // byte short); a wait for a later second then moves test_clock_ns on instead of waiting.
  // Entries patched afterwards sit above the decorator.
  void use_faulty_os();

 private:
  OsOps undecorated{};  // what use_faulty_os decorates
  bool decorated = false;
};

// A new table R.DBF of one character field TEXT, four wide, current, in the scratch folder.
class TextTableTest : public EngineTest {
 protected:
  void SetUp() override;
  std::string file() const { return path("R.DBF"); }
  void put(const char* text);     // the record buffer's field, four characters
  void append(const char* text);  // put, then d3write(0), which must succeed
};
