/*
 * Makes source databases from a seed, writes them as .hdr and .dta files, and checks the tables
 * converted from them against those same records. One check reads the table back through the
 * engine in this process, the other hands it to a Python script; both return an empty string for
 * agreement. The rest prepares failures: faulty_os() builds the OS table but leaves os_ops to the
 * caller, and plan_faults() sets the global `faults` which that table consults at each counted
 * call.
 */
#include "tests/reliability/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "engine/d3open.h"
#include "engine/d3workspace.h"
#include "engine/engine.h"
#include "engine/handle_pool.h"
#include "engine/memory.h"

#ifndef RELIABILITY_SOURCE_DIR
#error "RELIABILITY_SOURCE_DIR must name this folder"
#endif

// A file that cannot be opened reads as an empty string, which header_count() turns into -1.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  // Without /proc/self/fd the result is -1.
  return count - 1;  // the directory stream's own
}

std::string Source::dta() const {
  std::string bytes;
  bytes.reserve(records.size() * static_cast<size_t>(record_size + 1));
  for (const std::string& record : records) bytes += record;
  return bytes;
}

// Each record takes 31 draws, 30 for the note and one for the quantity, so with one seed a shorter
// source is a prefix of a longer one.
Source make_source(int count, uint32_t seed) {
  Source source;
  source.hdr =
      "FileExpress 5.0 Database Definition\r\n"
      "4 fields\r\n"
      "Reliability fixture\r\n"
      "Name\r\nWho\r\n20,1,1,0,N\r\n"
      "Qty\r\nHow many\r\n6,21,5,0,N\r\n"
      "Since\r\nFirst order\r\n8,27,3,0,N\r\n"
      "Note\r\nFree text\r\n30,35,1,0,N\r\n";
  std::mt19937 random(seed);
  source.records.reserve(static_cast<size_t>(count));
  char record[80];
  for (int i = 0; i < count; ++i) {
    char note[31];
    for (int k = 0; k < 30; ++k) note[k] = static_cast<char>('!' + random() % 90);
    note[30] = 0;
    // "Customer " and 11 digits fill 20 bytes, then 6, 8 and 30 follow: 64 and the newline make
    // 65. Days stop at 28, so every month has them.
    snprintf(record, sizeof record, "Customer %011d%6u%04u%02u%02u%s\n", i,
             static_cast<unsigned>(random() % 1000000), 1950 + static_cast<unsigned>(i % 70),
             1 + static_cast<unsigned>(i % 12), 1 + static_cast<unsigned>(i % 28), note);
    source.records.emplace_back(record, 65);
  }
  return source;
}

void write_source(const std::string& dir, const std::string& base, const Source& source) {
  spit(dir + "/" + base + ".hdr", source.hdr);
  spit(dir + "/" + base + ".dta", source.dta());
}

int64_t header_count(const std::string& table_path) {
  std::string bytes = slurp(table_path);
  if (bytes.size() < 8) return -1;
  uint32_t count = 0;
  // Lowest byte first: 2C 01 00 00 gives 300. The cast keeps bytes above 7F from sign-extending
  // into the count.
  for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<uint8_t>(bytes[4 + i]);
  return count;
}

std::string check_with_engine(const std::string& table_path, const Source& source, int32_t* kept) {
  *kept = -1;
  const OsOps* before = os_ops;
  // The check must not meet planned faults, so the real OS also does the closes in both resets;
  // the caller's table returns last.
  os_ops = &os_posix;
  reset_engine(&os_posix);
  std::string wrong;
  int opened = 0;
  const std::string reported = output_of([&] { opened = d3open(table_path.c_str()); });
  if (opened < 0) {
    wrong = "d3open refused " + table_path + ":" + reported;
  } else {
    int32_t count = d3reccount();
    *kept = count;
    int64_t in_header = header_count(table_path);
    if (in_header != count) {
      // A table with fewer records than the source passes; one with more is refused here, which
      // also keeps table_record() below within its records.
      wrong =
          "header count " + std::to_string(in_header) + ", records kept " + std::to_string(count);
    } else if (count > static_cast<int32_t>(source.records.size())) {
      wrong = "more records than the source: " + std::to_string(count);
    }
    for (int32_t n = 1; wrong.empty() && n <= count; ++n) {
      if (d3read(n) != 0) {
        wrong = "d3read failed on record " + std::to_string(n);
      } else if (std::string(d3record(), static_cast<size_t>(d3reclen())) !=
                 source.table_record(static_cast<size_t>(n - 1))) {
        wrong = "record " + std::to_string(n) + " differs from its source";
      }
    }
  }
  reset_engine(&os_posix);
  os_ops = before;
  return wrong;
}

std::string check_with_dbfread(const std::vector<DbfreadCase>& cases, int record_size) {
  std::string list;
  for (const DbfreadCase& c : cases) {
    // One line per case, tab-separated; an expected count of 12 with at_least is written "12+".
    list += c.table + "\t" + c.dta + "\t" + std::to_string(c.expected) + (c.at_least ? "+" : "") +
            "\n";
  }
  RunResult run = run_program(
      {"/usr/bin/python3", RELIABILITY_SOURCE_DIR "/check_dbf.py", std::to_string(record_size)},
      "/", list);
  if (run.status != 0) return "check_dbf.py: " + run.out + run.err;
  return "";
}

OsDate fault_date = kFixedDate;

const OsOps* faulty_os() {
  // Static because with_faults() keeps the pointer. The date is read from fault_date at each call,
  // so a later change to it takes effect.
  static const OsOps dated = [] {
    OsOps ops = os_posix;
    ops.local_date = [] { return fault_date; };
    ops.wait_next_second = [] {};  // lock retries run without the clock
    // A clock that stands in the middle of a second: append rounds run at the same calls in
    // every run, never held back, never for records that waited.
    ops.now_ns = [] { return kFixedClockNs; };
    ops.sleep_ns = [](int64_t) {};
    return ops;
  }();
  return with_faults(&dated);
}

void plan_faults(FaultKind kind, long fail_at) {
  // Clears the call counters too, so fail_at counts from here: with 3, error fails the third call
  // alone, lasting the third and all later ones.
  faults = Faults{};
  faults.fail_at = fail_at;
  faults.lasting = kind == FaultKind::lasting;
  if (kind == FaultKind::partial) {
    faults.short_io = true;
    faults.status = OsStatus::denied;
    faults.lock_outcome = LockOutcome::held;
  }
}
