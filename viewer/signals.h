// Signals: every signal whose default action ends the program ends the viewer with the
// terminal's modes given back first, and by that same signal. POSIX only; the terminal module
// calls it.
//
// A signal from outside (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, ...) only marks the run
// as ending: the key wait returns, the terminal is closed as on Esc, and then the process ends
// by the signal (end_by_ending_signal). A terminal that has stopped reading can hold the viewer
// in a write for as long as it likes; so a watchdog, one second after the signal, restores the
// modes itself and ends the process. A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, ...)
// cannot wait for anything: its handler restores the modes and ends the process at once.
// Signals ignored at start stay ignored; a handler installed by someone else (a sanitizer) is
// kept. A stop by SIGTSTP is curses's: it gives the terminal its modes back while stopped and
// takes it again after; on each SIGCONT the terminal module's own setting that curses does not
// know of is sent again (write_on_continue). SIGSTOP cannot be caught: while it holds the
// program, the terminal stays as the viewer set it.
#pragma once

// Takes the terminal's present modes as the ones to restore, and catches the signals above.
void catch_ending_signals(int terminal_fd);

// The signal that asked the run to end, or 0.
int ending_signal();

// When a signal asked the run to end, ends the process by it; otherwise returns.
void end_by_ending_signal();

// Window changes (SIGWINCH) are noted, and held back everywhere but in wait_readable.
void catch_window_changes();
// True once after each window change.
bool took_window_change();

// Holds back the ending signals until release_signals, so that none slips in between a look
// at ending_signal() or took_window_change() and the wait_readable that follows it.
void hold_signals();
void release_signals();
// Waits until fd can be read (1), timeout_ms pass (0; -1 waits without limit), or a signal
// comes (-1): an ending signal or a window change, held back or not.
int wait_readable(int fd, int timeout_ms);

// Bytes to write to standard output whenever the program goes on after a stop; null for none.
// REQUIRES: they stay in place until replaced.
void write_on_continue(const char* bytes);
// Stops are noted from here on: curses' own handler of SIGTSTP (installed by then) still gives
// the terminal back and takes it again, and took_continue() tells of it afterwards.
void note_stops();
// True once after each stop (SIGTSTP) or continue (SIGCONT), which also end a wait_readable:
// curses has repainted the terminal with what it knows of it.
bool took_continue();
