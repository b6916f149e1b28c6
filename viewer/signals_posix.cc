/*
 * Turns signals into flags the viewer can look at, and ends the process by the signal that asked
 * for it. catch_ending_signals must run before the terminal's modes are changed, since it saves
 * them for the handlers to restore. Around a key wait, hold_signals comes first, then the look at
 * the flags, then wait_readable, which lets signals in only while it waits; release_signals ends
 * the hold.
 */
#include "viewer/signals.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "process/signals.h"

namespace {

// What the handlers share; a handler can reach nothing else.
volatile std::sig_atomic_t g_ending_signal = 0;
const char* volatile g_continue_bytes = nullptr;
volatile std::sig_atomic_t g_window_changed = 0;
volatile std::sig_atomic_t g_continued = 0;
sigset_t g_mask_before_hold;  // while held: the mask to go back to
int g_terminal_fd = -1;
termios g_shell_modes;
bool g_have_shell_modes = false;

[[noreturn]] void restore_and_die(int sig) {
  // TCSANOW does not wait for pending output, which a terminal that has stopped reading could
  // delay without limit.
  if (g_have_shell_modes) tcsetattr(g_terminal_fd, TCSANOW, &g_shell_modes);
  die_by_signal(sig);
}

void on_signal_from_outside(int sig) {
  if (g_ending_signal != 0) {
    // The watchdog's alarm, or a second signal: the run did not end in time.
    restore_and_die(g_ending_signal);
  }
  // Only the first signal is kept: after SIGTERM, the alarm a second later finds it set and the
  // process still ends by SIGTERM, not SIGALRM.
  g_ending_signal = sig;
  alarm(1);
}

void on_fault(int sig) { restore_and_die(sig); }

void on_continue(int) {
  g_continued = 1;
  const char* bytes = g_continue_bytes;
  if (bytes == nullptr) return;
  // write can change errno under the code that the signal interrupted.
  int saved = errno;
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, bytes, std::strlen(bytes));
  errno = saved;
}

void on_window_change(int) { g_window_changed = 1; }

void (*volatile g_stop_handler)(int) = nullptr;  // curses' handler of SIGTSTP
void on_stop(int sig) {
  g_continued = 1;
  if (void (*handler)(int) = g_stop_handler) handler(sig);
}

void catch_if_default(int sig, void (*handler)(int)) {
  struct sigaction old{};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigfillset(&sa.sa_mask);  // one handler at a time
  sa.sa_flags = 0;          // no SA_RESTART: the key wait must return
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void catch_ending_signals(int terminal_fd) {
  g_terminal_fd = terminal_fd;
  g_have_shell_modes = tcgetattr(terminal_fd, &g_shell_modes) == 0;
  for (int sig : kSignalsFromOutside) catch_if_default(sig, on_signal_from_outside);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_if_default(sig, on_signal_from_outside);
  for (int sig : kFaultSignals) catch_if_default(sig, on_fault);
  catch_if_default(SIGCONT, on_continue);
}

void write_on_continue(const char* bytes) { g_continue_bytes = bytes; }

void note_stops() {
  struct sigaction old{};
  if (sigaction(SIGTSTP, nullptr, &old) != 0) return;
  // Without the on_stop test a second call would save on_stop as its own next handler, and a stop
  // would recurse without end.
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN ||
      old.sa_handler == on_stop) {
    return;
  }
  // Saved before on_stop goes in, or a stop in between would find no handler to pass on to.
  g_stop_handler = old.sa_handler;
  struct sigaction sa = old;
  sa.sa_handler = on_stop;
  sigaction(SIGTSTP, &sa, nullptr);
}

void catch_window_changes() {
  sigset_t winch;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  // Must run outside a hold: release_signals would put back a mask that lacks this block.
  sigprocmask(SIG_BLOCK, &winch, nullptr);
  struct sigaction sa{};
  sa.sa_handler = on_window_change;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGWINCH, &sa, nullptr);
}

bool took_continue() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

bool took_window_change() {
  if (g_window_changed == 0) return false;
  g_window_changed = 0;
  return true;
}

void hold_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : kSignalsFromOutside) sigaddset(&ending, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &g_mask_before_hold);
}

void release_signals() { sigprocmask(SIG_SETMASK, &g_mask_before_hold, nullptr); }

int wait_readable(int fd, int timeout_ms) {
  // ppoll puts this mask in place and starts waiting in one step, so a signal held back since the
  // look at the flags interrupts the wait instead of being missed. The mask is the one
  // hold_signals saved, so a hold must come first.
  sigset_t during = g_mask_before_hold;
  sigdelset(&during, SIGWINCH);
  pollfd p{fd, POLLIN, 0};
  // 1500 ms becomes 1 s and 500000000 ns.
  timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &during);
  if (n < 0) return -1;
  return n > 0 ? 1 : 0;
}

int ending_signal() { return g_ending_signal; }

void end_by_ending_signal() {
  int sig = g_ending_signal;
  if (sig == 0) return;
  // Cancels the watchdog, so that its handler cannot run on the way out.
  alarm(0);
  die_by_signal(sig);
}
