// The signals whose default action ends a program, and ending the program by one as if
// nothing had caught it. POSIX only: what a program puts right before it goes (a terminal's
// modes) is its own; which signals those are, and how it then goes, is written here once.
#pragma once

#include <csignal>

// Sent from outside: the user, the shell, another program, a limit. The last ones are not
// everywhere: Linux on mips and sparc has no SIGSTKFLT (sparc's SIGPWR is its SIGLOST), the
// BSDs and macOS have neither.
inline constexpr int kSignalsFromOutside[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Caused by the program itself: it cannot go on. SIGEMT (an emulator trap) only where the
// system has it: Linux on mips and sparc, the BSDs, macOS.
inline constexpr int kFaultSignals[] = {
    SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};
// The real-time signals SIGRTMIN..SIGRTMAX end a program too; they are not constants.

// The signal's default action, now: for a stop, returns once the program is continued.
// Safe in a signal handler, also one that blocks every signal.
void take_default_action(int signal_number);

// Ends the program by the signal's default action; also from a handler.
[[noreturn]] void die_by_signal(int signal_number);
