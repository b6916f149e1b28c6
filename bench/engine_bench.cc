// Engine benchmark: appends, rewrites and reads of a 100-byte record on a real file, timed,
// plus open and close. Prints figures; asserts nothing.
// Usage: engine_bench DIR [RECORDS [append|rounds]]  (only the appends by d3write, or only
// those by d3append, for strace -c)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  // The steady clock never steps back, so a change to the system time during a run cannot skew a
  // figure.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print(const char* what, int32_t count, double seconds) {
  // For 200000 records in 0.5 s this gives 2.50 us each and 400000 per second.
  std::printf("%-28s %9d in %7.3f s  %8.2f us each  %10.0f per second\n", what, count,
               seconds, seconds * 1e6 / count, count / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: engine_bench DIR [RECORDS [append|rounds]]\n");
    return 2;
  }
  int32_t records = argc > 2 ? std::atoi(argv[2]) : 200000;
  std::string table = std::string(argv[1]) + "/BENCH";
  FieldDef fields[4] = {};
  const struct {
    const char* name;
    char type;
    int16_t width, decimals;
  } layout[] = {{"NAME", 'C', 60, 0}, {"AMOUNT", 'N', 12, 2}, {"WHEN", 'D', 8, 0},
                {"NOTE", 'C', 19, 0}};
  for (int i = 0; i < 4; ++i) {
    std::strcpy(fields[i].name, layout[i].name);
    fields[i].type = layout[i].type;
    fields[i].width = layout[i].width;
    fields[i].decimals = layout[i].decimals;
  }
  if (d3create(table.c_str(), fields, 4, 0) < 0) return 1;
  // The field widths add up to 60 + 12 + 8 + 19 = 99; the deletion flag in front makes 100.
  int length = d3reclen();

  // With no third argument this is empty and matches neither word, so every phase runs; so does
  // any word other than the two.
  const char* only = argc > 3 ? argv[3] : "";
  auto start = std::chrono::steady_clock::now();
  if (std::strcmp(only, "rounds") != 0) {
    for (int32_t i = 0; i < records; ++i) {
      // The fill starts past the deletion flag and changes with the record: i = 27 gives 'b'. It
      // runs over the number and date fields too.
      std::memset(d3record() + 1, 'a' + i % 26, static_cast<size_t>(length - 1));
      if (d3write(0) != 0) return 1;
    }
    print("append (d3write 0)", records, seconds_since(start));
  }
  if (std::strcmp(only, "append") == 0) return d3close() == 0 ? 0 : 1;

  start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < records; ++i) {
    std::memset(d3record() + 1, 'a' + i % 26, static_cast<size_t>(length - 1));
    if (d3append() != 0) return 1;
  }
  // Flushed before the time is taken, so the figure includes writing out what the appends still
  // hold.
  if (d3flush() != 0) return 1;
  print("append in rounds (d3append)", records, seconds_since(start));
  if (std::strcmp(only, "rounds") == 0) return d3close() == 0 ? 0 : 1;

  start = std::chrono::steady_clock::now();
  // Record numbers start at 1. After both append phases the table has twice this many records, and
  // only the first half is read.
  for (int32_t i = 1; i <= records; ++i) {
    if (d3read(i) != 0) return 1;
  }
  print("read (d3read n)", records, seconds_since(start));

  start = std::chrono::steady_clock::now();
  for (int32_t i = 1; i <= records; ++i) {
    d3record()[1] = 'z';
    if (d3write(i) != 0) return 1;
  }
  print("rewrite (d3write n)", records, seconds_since(start));

  // Closed before the clock restarts, so that finishing the rewrites is not counted in the open
  // and close figure.
  if (d3close() != 0) return 1;
  start = std::chrono::steady_clock::now();
  if (d3open(table.c_str()) < 0 || d3close() != 0) return 1;
  print("open + close", 1, seconds_since(start));
  return 0;
}
