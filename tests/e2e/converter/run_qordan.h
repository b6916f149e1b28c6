// Runs the built qordan in a directory of its own and looks at what it left: the bytes it
// printed, its exit status, the files. Also the expected bytes of a dBASE table.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> names() const;  // sorted

 private:
  std::string path_;
};

struct RunResult {
  std::string out;  // standard output, byte for byte
  int status;       // exit status, or 128 + the signal that ended it
};

// Runs qordan with `args` in `dir`, standard input a pipe that holds `input` (at most 4 KiB)
// from the start and is closed.
RunResult run_qordan(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& input = "");

// Starts qordan in `dir` with standard input and output pipes; the caller closes both ends
// and waits for it.
pid_t start_qordan(const std::string& dir, const std::vector<std::string>& args, int* input_fd,
                   int* output_fd);
int wait_status(pid_t pid);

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
