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
// kept. Stop and continue are left to curses, which gives the terminal back while stopped.
#pragma once

// Takes the terminal's present modes as the ones to restore, and catches the signals above.
void catch_ending_signals(int terminal_fd);

// The signal that asked the run to end, or 0.
int ending_signal();

// When a signal asked the run to end, ends the process by it; otherwise returns.
void end_by_ending_signal();
