// The converter's entry: banner, the base name from the command line, the header load, the
// conversion, the outcome line, and the exit status the outcome maps to.
#pragma once

#include "converter/run.h"

// Exit statuses: 255 without an argument, 0 completed, 2 aborted, 1 on any failure.
constexpr int kExitNoArgument = 255;
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitAborted = 2;

// The program: the help (process/help_conventions.h) or --version, each as the one argument;
// otherwise the whole run. Arguments are bytes (on Windows, those of the UTF-16 command line:
// engine/utf16.h). Returns the exit status.
int qordan_main(int argc, char** argv);

// The whole run of qordan; returns the exit status.
int run_qordan(int argc, char** argv);

// The exit status for a run outcome.
int exit_status(RunOutcome outcome);

