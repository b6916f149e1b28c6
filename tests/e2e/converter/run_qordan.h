// Runs the built qordan (in a scratch directory of the test's) and gives the expected bytes of
// what it prints and of the dBASE table it writes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

// Runs qordan with `args` in `dir`, standard input a pipe that holds `input` from the start
// and is then closed; `in_child` (when set) runs in the child before qordan starts.
RunResult run_qordan(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& input = "", const std::function<void()>& in_child = {});

// Starts qordan in `dir` with standard input and output pipes; the caller closes both ends
// and waits for it (wait_for).
pid_t start_qordan(const std::string& dir, const std::vector<std::string>& args, int* input_fd,
                   int* output_fd);

constexpr const char* kBanner =
    "\nConvert FE Database to dBASE Format, V1.10.\n"
    "                                      (dBASE is a trademark of Ashton-Tate.)\n";

// The three date bytes of a table header for today, local time.
std::string today();

struct Column {
  std::string name;  // as stored, at most 10 characters
  char type;
  int length;
  int decimals;
};

// A table as qordan writes it: header, descriptors, the records (each after its blank
// deletion flag) and the end-of-file byte.
std::string dbf_bytes(const std::vector<Column>& columns, const std::vector<std::string>& records,
                      const std::string& date);

// The table's bytes with its date replaced by `date` when it is one of the two dates the
// run lay between, so that a whole table compares in one step.
std::string with_date(std::string table, const std::string& before, const std::string& after,
                      const std::string& date);
