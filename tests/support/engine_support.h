// Small helpers of every suite that drives the table engine in-process: field definitions
// as a caller hands them to d3create, the engine put back to its program-start state, and
// the engine's reports read back (or discarded) through its own output stream, never by
// redirecting standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/error_report.h"
#include "engine/field_def.h"
#include "engine/os.h"
#include "tests/support/printed.h"

// The clock (now_ns) that the suites fix for the engine: 2025-12-20 12:00:00.5 UTC, half a
// second into a second, so that append rounds are never held back for the first
// milliseconds of a second and run at the same calls in every run.
inline constexpr int64_t kFixedClockNs = 1766232000500000000;
// The date (local_date) of the in-memory OS and of the reliability suite's faulty OS.
inline constexpr OsDate kFixedDate{126, 12, 20};

// A field definition; the name's first 11 bytes are kept (zero-terminated when shorter).
FieldDef field(const char* name, char type, int width, int decimals = 0, int offset = 0);

// Closes every open table and frees the workspace, as at program start. The closes go
// through `ops` (by default the table in use), which is in use again afterwards; what they
// report is printed as usual.
void reset_engine(const OsOps* ops = os_ops);

// For the span of a scope the engine reports into `out`; then where it reported before.
class EngineReportsTo {
 public:
  explicit EngineReportsTo(FILE* out) : before_(e3output()) { e3set_output(out); }
  ~EngineReportsTo() { e3set_output(before_); }
  EngineReportsTo(const EngineReportsTo&) = delete;
  EngineReportsTo& operator=(const EngineReportsTo&) = delete;

 private:
  FILE* before_;
};

// Runs f, returns what the engine reported meanwhile.
template <class F>
std::string output_of(F&& f) {
  return printed_by([&](FILE* captured) {
    EngineReportsTo reports(captured);
    f();
  });
}

// Runs print(FILE* out) with the engine reporting into `out` too, as both go to standard
// output in the converter; returns the bytes of both in the order they came.
template <class F>
std::string printed_with_reports(F&& print) {
  return printed_by([&](FILE* out) {
    EngineReportsTo reports(out);
    print(out);
  });
}

// For a failure message where an engine call failed (<< last_system_reason()): the OS seam's
// reason for its latest failure, or the one the latest report took, or that there is none. Reports of failed file and lock calls
// in tests also say it on standard error, which ctest shows beside a failure.
std::string last_system_reason();

// A stream that discards everything; the engine reports into it, without reason lines, once
// quiet_engine() has run
// (for good: in a child process, or a fuzz target whose reports would drown its own lines).
FILE* null_stream();
void quiet_engine();
