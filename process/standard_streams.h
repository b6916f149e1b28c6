// The standard streams of a program: descriptors 0, 1 and 2 made sure to be open before
// anything else is, a reader of standard output that goes away turned into a write error
// like any other, and the check of standard output at the end.
#pragma once

// Opens the null device, for reading and writing, on each of descriptors 0, 1 and 2 that is
// closed, so that no file the program opens later lands on a standard stream and is taken
// for it. Call before anything else. False when a closed one could not be opened.
bool ensure_standard_streams();

// When standard output or standard error is not a terminal: a pipe there whose reader has
// gone (| head) fails the write (EPIPE) instead of ending the program by SIGPIPE, so that the
// work in hand completes and a failed write to standard output is told at the end. With both
// on a terminal, where no pipe is, a SIGPIPE can only be sent, and it ends the program as the
// other signals do. Nothing to do on Windows.
void ignore_broken_pipe();

// A file that would grow past the process's file size limit (ulimit -f) fails the write
// (EFBIG) instead of ending the program by SIGXFSZ, wherever the output goes: the write
// error is then reported and handled as a full disk is. Nothing to do on Windows.
void ignore_file_size_signal();

// Flushes standard output. False when this or an earlier write to it failed; then one line
// on standard error says so: "PROGRAM: cannot write to standard output: REASON".
bool finish_standard_output(const char* program);
