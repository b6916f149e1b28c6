// Running a built program from a test (POSIX: fork and exec): its input given, its output and
// error output captured apart, its exit status or the signal that ended it, and a time limit
// so that a program that hangs fails its test instead of stalling the suite.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct RunResult {
  std::string out;         // standard output, byte for byte
  std::string err;         // standard error
  int status = -1;         // exit status, or 128 + the signal that ended it
  bool timed_out = false;  // killed (SIGKILL) when the time limit passed
};

// Long enough for any run of the suites on a loaded machine under the sanitizers.
constexpr int kRunTimeoutSeconds = 300;

// Runs argv[0] (a path; no search) with argv in `dir` and waits for it. Standard input is a
// pipe that holds `input` (fed as the program reads), then is closed; `in_child` runs in the
// child after the chdir, before the exec.
RunResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& input = "", const std::function<void()>& in_child = {});

// Starts argv[0] in `dir` without waiting. With input_fd, standard input is a pipe whose
// writing end the caller gets; with output_fd, standard output is a pipe whose reading end
// the caller gets; either is /dev/null otherwise. Standard error stays the test's. The caller
// closes what it got and waits with wait_for.
pid_t start_program(const std::vector<std::string>& argv, const std::string& dir,
                    int* input_fd = nullptr, int* output_fd = nullptr);

// Waits for a child: its exit status, or 128 + the signal that ended it.
int wait_for(pid_t pid);

// Whether the child pid has ended, without reaping it: wait_for still gets its status, and
// no other process can take its number meanwhile (a signal sent to it reaches it or nobody).
bool has_ended(pid_t pid);

// Waits until the file at path holds at least `size` bytes: true then; false once the child
// `pid` (when not -1) has ended, never reaping it, or after kRunTimeoutSeconds (a hang).
bool wait_for_size(const std::string& path, size_t size, pid_t pid = -1);
