// Faults through the OS seam: the k-th file, lock or close call fails, for every k along each
// engine operation and along a whole conversion. Each time the operation must fail with the
// report of the call that failed (or succeed when the failure cannot matter), nothing may
// leak, and the table left behind must open again with no record counted that is not on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter/entry.h"
#include "converter/header_loader.h"
#include "converter/record_converter.h"
#include "converter/run.h"
#include "engine/d3batch.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/memory.h"
#include "tests/reliability/support.h"
#include "tests/support/scripted_console.h"

namespace {

const FieldDef kFields[] = {field("NAME", 'C', 10), field("QTY", 'N', 4)};
const FieldDef kMemoFields[] = {field("NAME", 'C', 10), field("TEXT", 'M', 10)};
constexpr int kRecordLength = 15;

std::string record_text(int n) {
  char text[kRecordLength + 1];
  std::snprintf(text, sizeof text, " record%03d%4d", n, n * 7);
  return std::string(text, kRecordLength);
}

// What a failed call must be reported as: one of these messages.
const std::map<std::string, std::vector<std::string>> kReports = {
    {"open_rw", {"Opening File", "Unable to access file"}},
    {"create_new", {"Creating File", "Unable to access file"}},
    {"remove", {"Creating File", "Unable to access file"}},
    {"close", {"Closing Database File"}},
    {"read_at", {"Reading from File", "File is not a Database:"}},
    {"write_at", {"Writing to File", "Changing Database Size"}},  // the latter: the repair
    {"size", {"Overwritten Memory"}},
    {"set_size", {"Changing Database Size"}},
    {"lock", {"Locking a File", "already in use"}},
    {"unlock", {"Unlocking a File"}},
    {"open_entry", {"Creating File", "Unable to access file"}},
    {"rename", {"Creating File", "Unable to access file"}},
    {"lock_shared", {"Locking a File"}},
    {"same_file", {}},
    {"sync", {"Writing to File"}},
    {"sync_directory", {"Writing to File"}},
};

// A failed call that may leave the operation whole and silent: a close of a file already
// written and read back (or on a way out), a removal of a file made and left, a table
// taken for replaced meanwhile, which is then looked at again, and a lock (or the in-use
// mark) found held once, which the retry then gets.
bool may_pass(const char* call, FaultKind kind) {
  return std::strcmp(call, "close") == 0 || std::strcmp(call, "remove") == 0 ||
         std::strcmp(call, "same_file") == 0 ||
         ((std::strcmp(call, "lock") == 0 || std::strcmp(call, "lock_shared") == 0) &&
          kind == FaultKind::partial);
}

// With FAULT_TRACE set, one line per faulted run on standard error: what failed, the result
// and what was printed, line feeds shown as '|'. For reading a sweep, not for checking it.
void trace_run(const char* what, long k, const char* failed_call, int result,
               const std::string& out) {
  if (std::getenv("FAULT_TRACE") == nullptr) return;
  std::string shown;
  for (char c : out) shown += c == '\n' ? '|' : c;
  std::fprintf(stderr, "%-24s k=%-3ld %-10s result=%d %s\n", what, k,
               failed_call != nullptr ? failed_call : "-", result, shown.c_str());
}

bool reported(const std::string& out, const char* call) {
  for (const std::string& message : kReports.at(call)) {
    if (out.find("\nERROR: " + message) != std::string::npos) return true;
  }
  return false;
}

// The table file as a run left it, before any open repairs it: "" when every record the
// header counts is on file (none of them the end-of-file byte) and the end-of-file byte, or
// the end of the file, stands right after them, so that a reader that stops at that byte
// and one that goes by the count see the same records; else what is wrong. A file that is
// not a table yet (the old text, a creation cut short) is not looked at.
std::string as_left(const std::string& path) {
  const std::string bytes = slurp(path);
  if (bytes.size() < 32 || static_cast<uint8_t>(bytes[0]) != kVersionPlain) return "";
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const int64_t count = at(4) | at(5) << 8 | at(6) << 16 | int64_t{at(7)} << 24;
  const size_t header = at(8) | at(9) << 8;
  const size_t record = at(10) | at(11) << 8;
  if (bytes.size() < header || record == 0) return "";
  const size_t end = header + static_cast<size_t>(count) * record;
  if (bytes.size() < end) {
    return "the header counts " + std::to_string(count) + " records, fewer are on file";
  }
  for (int64_t n = 0; n < count; ++n) {
    if (at(header + static_cast<size_t>(n) * record) == kFileEnd) {
      return "counted record " + std::to_string(n + 1) + " starts with the end-of-file byte";
    }
  }
  if (bytes.size() > end && at(end) != kFileEnd) {
    return "the header counts " + std::to_string(count) +
           " records, and more stand before the end-of-file byte";
  }
  return "";
}

// The table's records as the engine reads them after a fresh open on the real OS, or the
// reason it would not open.
struct Reopened {
  bool opened = false;
  int64_t header = -1;
  std::vector<std::string> records;
  std::string out;
};

Reopened reopen(const std::string& path) {
  Reopened r;
  reset_engine(&os_posix);
  os_ops = &os_posix;
  r.out = output_of([&] {
    if (d3open(path.c_str()) < 0) return;
    r.opened = true;
    r.header = header_count(path);
    int32_t count = d3reccount();
    for (int32_t n = 1; n <= count; ++n) {
      if (d3read(n) != 0) break;
      r.records.emplace_back(d3record(), static_cast<size_t>(d3reclen()));
    }
  });
  reset_engine(&os_posix);
  return r;
}

// A table T.DBF of three records, made and closed on the real OS.
void make_table(const std::string& path, int records = 3) {
  reset_engine(&os_posix);
  os_ops = faulty_os();
  faults = Faults{};
  std::string out = output_of([&] {
    ASSERT_GE(d3create(path.c_str(), kFields, 2, 0), 0) << last_system_reason();
    for (int n = 1; n <= records; ++n) {
      std::memcpy(d3record(), record_text(n).data(), kRecordLength);
      ASSERT_EQ(d3write(0), 0);
    }
    ASSERT_EQ(d3close(), 0);
  });
  EXPECT_EQ(out, "");
}

struct Operation {
  const char* name;
  std::function<void(const std::string& table)> prepare;  // on the counted seam, no fault
  std::function<int(const std::string& table)> run;       // < 0 is its failure value
  // Checks the table as it reopens after the run; `ok` says whether the run succeeded.
  std::function<void(const Reopened& after, bool ok)> check;
};

void three_records(const Reopened& after, bool) {
  ASSERT_TRUE(after.opened) << after.out;
  ASSERT_EQ(after.records.size(), 3u);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(after.records[n - 1], record_text(n));
}

// A creation that failed part-way may leave the table missing or holding only part of its
// header (nothing is rolled back), or, failing before the old table went, that one whole.
// A new table that opens is complete and empty.
void new_or_refused(const Reopened& after, bool ok) {
  if (ok) {
    ASSERT_TRUE(after.opened) << after.out;
  }
  if (!after.opened) {
    EXPECT_TRUE(after.out.find("\nERROR: Opening File") != std::string::npos ||
                after.out.find("\nERROR: File is not a Database:") != std::string::npos)
        << after.out;
    return;
  }
  if (!ok && after.header == 3) {  // failed before the old table was replaced: it is whole
    three_records(after, ok);
    return;
  }
  EXPECT_EQ(after.header, 0);
  EXPECT_TRUE(after.records.empty());
}

std::vector<Operation> operations() {
  auto open_table = [](const std::string& table) {
    make_table(table);
    ASSERT_GE(d3open(table.c_str()), 0);
  };
  return {
      {"open", [](const std::string& table) { make_table(table); },
       [](const std::string& table) { return int{d3open(table.c_str())}; }, three_records},
      {"open with length repair",
       [](const std::string& table) {
         make_table(table);
         // An append that wrote its record but not the count: one record more than counted.
         spit(table, slurp(table) + record_text(4).substr(0, kRecordLength - 1) + "\x1a");
       },
       [](const std::string& table) { return int{d3open(table.c_str())}; }, three_records},
      {"create", [](const std::string& table) { make_table(table); },
       [](const std::string& table) { return int{d3create(table.c_str(), kFields, 2, 0)}; },
       new_or_refused},
      {"create with memo", [](const std::string& table) { make_table(table); },
       [](const std::string& table) { return int{d3create(table.c_str(), kMemoFields, 2, 0)}; },
       new_or_refused},
      {"append", open_table,
       [](const std::string&) {
         std::memcpy(d3record(), record_text(4).data(), kRecordLength);
         return d3write(0);
       },
       [](const Reopened& after, bool ok) {
         ASSERT_TRUE(after.opened) << after.out;
         // Done: the fourth record is on file. Failed: it is there only where its count
         // reached the file (the release of the header byte failed after it, or the count
         // came short of its top byte, which stays 0). Either way the header counts just the
         // records the table holds.
         if (ok) {
           ASSERT_EQ(after.records.size(), 4u);
         } else {
           ASSERT_TRUE(after.records.size() == 3u || after.records.size() == 4u)
               << after.records.size() << " records";
         }
         EXPECT_EQ(after.header, static_cast<int64_t>(after.records.size()));
         for (size_t n = 1; n <= after.records.size(); ++n) {
           EXPECT_EQ(after.records[n - 1], record_text(static_cast<int>(n)));
         }
       }},
      {"rewrite", open_table,
       [](const std::string&) {
         std::memcpy(d3record(), record_text(9).data(), kRecordLength);
         return d3write(2);
       },
       [](const Reopened& after, bool ok) {
         ASSERT_TRUE(after.opened) << after.out;
         ASSERT_EQ(after.records.size(), 3u);  // a failed rewrite may leave record 2 torn
         EXPECT_EQ(after.records[0], record_text(1));
         if (ok) {
           EXPECT_EQ(after.records[1], record_text(9));
         }
         EXPECT_EQ(after.records[2], record_text(3));
       }},
      {"read", open_table, [](const std::string&) { return d3read(2); }, three_records},
      {"close",
       [&](const std::string& table) {
         open_table(table);
         std::memcpy(d3record(), record_text(4).data(), kRecordLength);
         ASSERT_EQ(d3write(0), 0);  // dated later than the file: the close writes the date
       },
       [](const std::string&) { return d3close(); },
       [](const Reopened& after, bool) {
         ASSERT_TRUE(after.opened) << after.out;
         ASSERT_EQ(after.records.size(), 4u);
       }},
  };
}

// One sweep: every k from 1 to one past the calls a clean run makes.
struct SweepFigures {
  long runs = 0;
  long failed = 0;
};

void sweep_engine_operations(FaultKind kind) {
  ScratchDir scratch;
  const std::string table = scratch.path("T.DBF");
  long total_runs = 0;
  for (const Operation& op : operations()) {
    SCOPED_TRACE(op.name);
    long clean_calls = -1;
    for (long k = 0; clean_calls < 0 || k <= clean_calls + 1; ++k) {
      SCOPED_TRACE("failing call " + std::to_string(k));
      std::remove(table.c_str());
      std::remove(scratch.path("T.DBT").c_str());
      reset_engine(&os_posix);
      int descriptors = open_descriptors();
      op.prepare(table);
      if (::testing::Test::HasFatalFailure()) return;
      os_ops = faulty_os();
      plan_faults(kind, k);
      int result = 0;
      std::string out = output_of([&] { result = op.run(table); });
      if (k == 0) {  // the clean run, which counts the calls
        ASSERT_GE(result, 0) << out;
        ASSERT_EQ(out, "");
        clean_calls = faults.counted;
      }
      const char* failed_call = faults.failed_call;
      bool ok = result >= 0;
      trace_run(op.name, k, failed_call, result, out);
      if (failed_call != nullptr) {
        SCOPED_TRACE(failed_call);
        // Every failure that matters is reported as what failed; one that may pass either
        // passes or ends in a report of what failed after it.
        if (!may_pass(failed_call, kind)) {
          EXPECT_TRUE(reported(out, failed_call)) << out;
        } else if (!ok) {
          EXPECT_NE(out.find("\nERROR: "), std::string::npos) << out;
        }
        // A reported failure is never passed off as success.
        if (ok) {
          EXPECT_EQ(out, "") << "reported, yet the operation succeeded";
        }
      } else {
        EXPECT_TRUE(ok) << out;
        EXPECT_EQ(out, "");
      }
      reset_engine(&os_posix);
      EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor leaked";
      Reopened after = reopen(table);
      op.check(after, ok);
      if (::testing::Test::HasFatalFailure()) return;
      ++total_runs;
    }
  }
  std::printf("%ld faulted engine operations\n", total_runs);
}

// The console of a run with nobody at the keyboard, or with Esc and Y typed ahead.
ScriptedConsole scripted_keys(bool abort) {
  ScriptedConsole console;
  if (abort) console.keys = {27, 'Y'};
  console.clock_ms = 0;
  console.step_ms = 7;
  return console;
}

// The rounds of a conversion: `records` records of 65 bytes in rounds of at most `limit`,
// which the clean run must have written in `rounds` rounds.
struct Rounds {
  int records = 6;
  int32_t limit = kBatchRecords;
  long rounds = 1;
};

// With abort, the user aborts after the first record and the close of the table runs into
// the faults too. Six records go to the table in one round; shape.limit makes rounds smaller
// than a conversion's own, so that faults land in the middle of one round and between two.
void sweep_conversion(FaultKind kind, bool abort = false, Rounds shape = {}) {
  const int records = shape.records;
  batch_record_limit = shape.limit;
  ScratchDir scratch;
  const Source source = make_source(records, 5);
  write_source(scratch.dir, "conv", source);
  const std::string base = scratch.path("conv");
  const std::string table = scratch.path("CONV.DBF");
  spit(table, "an older table that the conversion replaces");
  long clean_calls = -1;
  long runs = 0;
  for (long k = 0; clean_calls < 0 || k <= clean_calls + 1; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k));
    reset_engine(&os_posix);
    int descriptors = open_descriptors();
    FieldTable fields{};
    FILE* loader_out = std::fopen("/dev/null", "w");
    ASSERT_EQ(load_header_from(base.c_str(), &fields, loader_out), 0);
    std::fclose(loader_out);

    os_ops = faulty_os();
    plan_faults(kind, k);
    ScriptedConsole console = scripted_keys(abort);
    LeftOpen left_open;
    RunOutcome outcome = RunOutcome::failed;
    std::string out = printed_with_reports([&](FILE* printed) {
      outcome = convert_records_with(Conversion{base.c_str(), &fields, &console, printed, nullptr},
                                     &left_open);
    });
    os_ops = &os_posix;
    const RunOutcome finished = abort ? RunOutcome::aborted : RunOutcome::completed;
    if (k == 0) {
      ASSERT_EQ(outcome, finished) << out;
      clean_calls = faults.counted;
      ASSERT_EQ(faults.gathered_writes, abort ? 1 : shape.rounds) << "rounds of the clean run";
    }
    const char* failed_call = faults.failed_call;
    trace_run("conversion", k, failed_call, static_cast<int>(outcome), out);
    if (abort && outcome == RunOutcome::aborted) {
      // The abort closes the table: a fault there is reported, and the run stays aborted
      // (exit status 2), never completed.
      if (failed_call != nullptr && !may_pass(failed_call, kind)) {
        EXPECT_TRUE(reported(out, failed_call)) << out;
      }
    } else if (failed_call != nullptr && !may_pass(failed_call, kind) &&
               out.find("/CONV.cpg\n") != std::string::npos) {
      // A fault in the code-page file, once the new table has replaced the old: reported,
      // and the data converted all the same (unless every call from there on fails).
      if (kind != FaultKind::lasting) {
        EXPECT_EQ(outcome, finished) << out;
      }
      EXPECT_TRUE(reported(out, failed_call)) << out;
    } else if (failed_call != nullptr && !may_pass(failed_call, kind)) {
      SCOPED_TRACE(failed_call);
      EXPECT_EQ(outcome, RunOutcome::failed) << out;
      EXPECT_EQ(exit_status(outcome), kExitFailed);
      EXPECT_TRUE(reported(out, failed_call)) << out;
    } else if (outcome != finished) {
      // A call that may pass must either pass or be reported.
      EXPECT_EQ(outcome, RunOutcome::failed);
      EXPECT_TRUE(out.find("\nERROR: ") != std::string::npos) << out;
    }
    // What the program's end would close; then nothing may be left.
    close_left_open(&left_open);
    reset_engine(&os_posix);
    EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor leaked";
    // Where the calls after a failure work, the run has put right whatever it began.
    if (kind != FaultKind::lasting) {
      EXPECT_EQ(as_left(table), "") << out;
    }

    int32_t kept = -1;
    std::string wrong = check_with_engine(table, source, &kept);
    if (!wrong.empty()) {
      // Only a table whose creation failed may be left unopenable: shorter than its header.
      EXPECT_EQ(outcome, RunOutcome::failed) << wrong;
      EXPECT_LT(slurp(table).size(), dbf_header_length(4) + 1u) << wrong;
    } else if (outcome == finished) {
      EXPECT_EQ(kept, abort ? 1 : records);
    }
    ++runs;
  }
  batch_record_limit = kBatchRecords;
  std::printf("%ld faulted conversions\n", runs);
}

// The engine's allocations (through u3alloc) of a conversion: the k-th refused, or every one
// from the k-th on (a process at its memory limit), for every k of a clean run. Too little
// memory never costs the old table: the run either fails with "Out of Memory" before it is
// replaced, or converts every record (blocks after the first only make the rounds smaller).
long allocations = 0;
long refused_from = 0;
bool refusing_on = false;
void* counted_calloc(size_t count, size_t size) {
  ++allocations;
  if (refused_from > 0 && (allocations == refused_from || (refusing_on && allocations > refused_from))) {
    return nullptr;
  }
  return std::calloc(count, size);
}

void sweep_conversion_memory(bool lasting) {
  constexpr int kRecords = 4000;  // one round of four blocks
  ScratchDir scratch;
  const Source source = make_source(kRecords, 6);
  write_source(scratch.dir, "conv", source);
  const std::string base = scratch.path("conv");
  const std::string table = scratch.path("CONV.DBF");
  const std::string old_table = "an older table that the conversion replaces";
  long clean = -1;
  int failed = 0;
  for (long k = 0; clean < 0 || k <= clean; ++k) {
    SCOPED_TRACE("refused allocation " + std::to_string(k) + (lasting ? " on" : ""));
    spit(table, old_table);
    reset_engine(&os_posix);
    FieldTable fields{};
    FILE* loader_out = std::fopen("/dev/null", "w");
    ASSERT_EQ(load_header_from(base.c_str(), &fields, loader_out), 0);
    std::fclose(loader_out);
    os_ops = faulty_os();
    faults = Faults{};
    allocations = 0;
    refused_from = k;
    refusing_on = lasting;
    u3_calloc = counted_calloc;
    ScriptedConsole console = scripted_keys(false);
    LeftOpen left_open;
    RunOutcome outcome = RunOutcome::failed;
    std::string out = printed_with_reports([&](FILE* printed) {
      outcome = convert_records_with(Conversion{base.c_str(), &fields, &console, printed, nullptr},
                                     &left_open);
    });
    close_left_open(&left_open);
    u3_calloc = std::calloc;
    os_ops = &os_posix;
    reset_engine(&os_posix);
    if (k == 0) {
      ASSERT_EQ(outcome, RunOutcome::completed) << out;
      clean = allocations;
    }
    if (outcome == RunOutcome::failed) {
      ++failed;
      EXPECT_NE(out.find("\nERROR: Out of Memory\n"), std::string::npos) << out;
      EXPECT_EQ(slurp(table), old_table) << out;
    } else {
      EXPECT_EQ(outcome, RunOutcome::completed) << out;
      int32_t kept = -1;
      EXPECT_EQ(check_with_engine(table, source, &kept), "");
      EXPECT_EQ(kept, kRecords);
    }
  }
  EXPECT_GT(failed, 0) << "no allocation of the creation was refused";
  EXPECT_GE(clean, 7) << "the pool, the header image, the fields, the record, four blocks";
  std::printf("%ld allocations refused in turn%s: %d runs failed, the old table kept\n", clean,
              lasting ? " (and every one after)" : "", failed);
}

class FaultSweep : public ::testing::Test {
 protected:
  void TearDown() override {
    reset_engine(&os_posix);
    os_ops = &os_posix;
    batch_record_limit = kBatchRecords;
    u3_calloc = std::calloc;
  }
};

TEST_F(FaultSweep, ConversionWhenMemoryRunsOutKeepsTheOldTableOrConvertsAll) {
  sweep_conversion_memory(false);
  sweep_conversion_memory(true);
}

TEST_F(FaultSweep, EngineOperationsWhenCallsFail) {
  sweep_engine_operations(FaultKind::error);
}
TEST_F(FaultSweep, EngineOperationsWhenCallsComeShortOrFindLocksHeld) {
  sweep_engine_operations(FaultKind::partial);
}
TEST_F(FaultSweep, EngineOperationsWhenEveryCallFailsFromOneOn) {
  sweep_engine_operations(FaultKind::lasting);
}
TEST_F(FaultSweep, ConversionWhenCallsFail) {
  sweep_conversion(FaultKind::error);
}
TEST_F(FaultSweep, AbortedConversionWhenCallsFail) {
  sweep_conversion(FaultKind::error, true);
  sweep_conversion(FaultKind::partial, true);
  sweep_conversion(FaultKind::lasting, true);
}
TEST_F(FaultSweep, ConversionWhenEveryCallFailsFromOneOn) {
  sweep_conversion(FaultKind::lasting);
}
TEST_F(FaultSweep, ConversionWhenCallsComeShortOrFindLocksHeld) {
  sweep_conversion(FaultKind::partial);
}
// 4,000 records in rounds of 1,500: two of two blocks (1,007 records of 65 bytes fill one),
// then one of one.
TEST_F(FaultSweep, ConversionOfSeveralRoundsWhenCallsFail) {
  const Rounds three = {.records = 4000, .limit = 1500, .rounds = 3};
  sweep_conversion(FaultKind::error, false, three);
  sweep_conversion(FaultKind::partial, false, three);
  sweep_conversion(FaultKind::lasting, false, three);
}

}  // namespace
