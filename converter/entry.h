// The converter's entry: banner, the base name from the command line, the header load, the
// conversion, the outcome line, and the exit status the outcome maps to.
#pragma once

// Exit statuses: 255 without an argument, 0 completed, 2 aborted, 1 on any failure.
constexpr int kExitNoArgument = 255;
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitAborted = 2;

// The whole run of qordan; returns the exit status.
int run_qordan(int argc, char** argv);

// The exit status for a run outcome.
int exit_status(int outcome);

