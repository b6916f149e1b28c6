// The real console on Linux: termios, poll and read on standard input, the vDSO clock, and
// read and poll on the data file.
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "converter/console.h"
#include "process/signals.h"

namespace {

// Keys from a terminal, between begin_keys and end_keys; for the signal handlers too.
struct termios saved_mode;                 // the terminal's mode before begin_keys
struct termios keys_mode;                  // non-canonical, no echo, one key at a time
volatile sig_atomic_t terminal_keys = 0;   // standard input is a terminal we take keys from
volatile sig_atomic_t mode_in_effect = 0;  // keys_mode set by us and not undone by us since
volatile sig_atomic_t mode_doubtful = 0;   // continued after a stop: the shell may have reset it

// A job in the background must leave the terminal alone: changing its mode or reading from
// it would stop the program (SIGTTOU, SIGTTIN), and the keys typed there are not for it.
bool in_foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void take_keys_mode() {
  if ((mode_in_effect && !mode_doubtful) || !in_foreground()) return;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keys_mode) == 0) {
    mode_in_effect = 1;
    mode_doubtful = 0;
  }
}

// The terminal's own mode back, if we changed it. Safe in a signal handler.
void give_mode_back() {
  if (mode_in_effect && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_in_effect = 0;
}

void handle_ending_signal(int signal_number);
void handle_stop(int signal_number);
void handle_continue(int);

// The handler for one signal, with every signal blocked while it runs; SA_RESTART so that a
// write to standard output is never cut short by a stop and continue.
void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then ends the program by the signal, as if nothing had caught it.
void handle_ending_signal(int signal_number) {
  give_mode_back();
  die_by_signal(signal_number);
}

// Ctrl-Z: the terminal is usable while the job is stopped. The continue that ends the stop
// takes the keys mode again.
void handle_stop(int signal_number) {
  const int saved_errno = errno;
  give_mode_back();
  take_default_action(signal_number);  // stopped here until continued
  install(signal_number, handle_stop);
  errno = saved_errno;
}

// After any stop (SIGSTOP too) the shell may have put its own mode back: the keys mode is
// taken again now if the job is in the foreground, else at a look for a key once it is.
void handle_continue(int) {
  const int saved_errno = errno;
  if (terminal_keys) {
    mode_doubtful = 1;
    take_keys_mode();
  }
  errno = saved_errno;
}

struct sigaction saved_actions[NSIG];
bool replaced[NSIG];

void take_over(int signal_number, void (*handler)(int)) {
  if (sigaction(signal_number, nullptr, &saved_actions[signal_number]) != 0) return;
  if (saved_actions[signal_number].sa_handler != SIG_DFL ||
      (saved_actions[signal_number].sa_flags & SA_SIGINFO) != 0) {
    return;
  }
  install(signal_number, handler);
  replaced[signal_number] = true;
}

// Every signal whose default action ends the program, and the stop and continue of job
// control. Handled only while keys come from a terminal; one that is ignored (nohup, SIGINT)
// stays ignored.
void take_over_signals() {
  for (int signal_number : kSignalsFromOutside) take_over(signal_number, handle_ending_signal);
  for (int signal_number : kFaultSignals) take_over(signal_number, handle_ending_signal);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    take_over(signal_number, handle_ending_signal);
  }
  take_over(SIGTSTP, handle_stop);
  take_over(SIGCONT, handle_continue);
}

void give_signals_back() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!replaced[signal_number]) continue;
    sigaction(signal_number, &saved_actions[signal_number], nullptr);
    replaced[signal_number] = false;
  }
}

class PosixConsole final : public Console {
 public:
  bool key_waiting() override {
    if (key_read_ahead()) return true;
    if (!keys_can_come()) return false;  // ended, or in the background
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do ready = poll(&input, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || (input.revents & POLLNVAL) != 0) {
      ended_ = true;
      return false;
    }
    if (ready == 0) return false;
    // Readable also means ended: find out by reading the keys now.
    return read_ahead();
  }

  bool key_read_ahead() override { return ahead_at_ < ahead_end_; }

  int read_key() override {
    if (key_read_ahead() || (!ended_ && read_ahead())) return ahead_[ahead_at_++];
    return -1;
  }

  uint64_t now_ms() override {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0 &&  // a kernel without the coarse clock
        clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
      return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  }

  bool output_is_terminal() override { return isatty(STDOUT_FILENO) == 1; }

  // The null device by the number the system gives /dev/null, not by Linux's 1:3 written
  // here: the BSDs number it otherwise, and qemu-user for sparc64 gives the number of either
  // in another form.
  bool output_discarded() override {
    struct stat output;
    struct stat null_device;
    return fstat(STDOUT_FILENO, &output) == 0 && S_ISCHR(output.st_mode) &&
           stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
           output.st_rdev == null_device.st_rdev;
  }

  Arrival wait_for_data_or_key(FILE* data, int ms) override {
    const uint64_t until = now_ms() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    for (;;) {
      const bool keys = keys_can_come();
      // No key can come: the read itself waits, as it would without a keyboard (and a
      // device that fails while it waits says so in that read).
      if (!keys && ended_ && ms < 0) return Arrival::data;
      int timeout = ms;
      if (ms >= 0) {
        const uint64_t now = now_ms();
        timeout = now >= until ? 0 : static_cast<int>(until - now);
      }
      if (key_read_ahead()) timeout = 0;
      // A job in the background takes no keys: it looks again now and then for having been
      // brought to the foreground.
      if (!keys && terminal_keys && !ended_ && (timeout < 0 || timeout > kBackgroundLookMs)) {
        timeout = kBackgroundLookMs;
      }
      struct pollfd watched[2] = {{fileno(data), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const int ready = poll(watched, keys && !key_read_ahead() ? 2 : 1, timeout);
      if (ready < 0 && errno != EINTR) return Arrival::data;  // the read tells what is wrong
      if (ready > 0 && watched[0].revents != 0) return Arrival::data;
      if (key_read_ahead() || (ready > 0 && watched[1].revents != 0)) return Arrival::key;
      if (ms >= 0 && now_ms() >= until) return Arrival::nothing;
    }
  }

  void begin_keys() override {
    if (terminal_keys || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    keys_mode = saved_mode;
    keys_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys_mode.c_cc[VMIN] = 1;
    keys_mode.c_cc[VTIME] = 0;
    take_over_signals();
    terminal_keys = 1;
    take_keys_mode();
  }

  void end_keys() override {
    if (!terminal_keys) return;
    give_mode_back();
    terminal_keys = 0;
    mode_doubtful = 0;
    give_signals_back();
  }

 private:
  static constexpr int kBackgroundLookMs = 200;

  // Whether a key can be read now: input has not ended, and keys from a terminal are taken
  // only in the keys mode, in the foreground.
  bool keys_can_come() {
    if (key_read_ahead()) return true;
    if (ended_) return false;
    if (!terminal_keys) return true;
    take_keys_mode();
    return mode_in_effect && !mode_doubtful && in_foreground();
  }

  // The keys that have come, as many as one read gives (at least one: it waits for it)
  // into the program's buffer; false, and ended for good, at the end of input or on an
  // error.
  bool read_ahead() {
    for (;;) {
      ssize_t got = read(STDIN_FILENO, ahead_, sizeof ahead_);
      if (got > 0) {
        ahead_at_ = 0;
        ahead_end_ = static_cast<size_t>(got);
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, -1);
        continue;
      }
      ended_ = true;
      return false;
    }
  }

  bool ended_ = false;
  unsigned char ahead_[64];  // keys read and not yet taken: ahead_at_ to ahead_end_
  size_t ahead_at_ = 0;
  size_t ahead_end_ = 0;
};

}  // namespace

Console& system_console() {
  static PosixConsole console;
  return console;
}

void prepare_output() {
  // Every count is written off a terminal: in large blocks, not one write per 4 KiB.
  static char output_buffer[1 << 16];
  if (isatty(STDOUT_FILENO) != 1) setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
}

void ignore_interrupt() {
  signal(SIGINT, SIG_IGN);
}

// Linux has no text mode: the bytes go as they are already.
void begin_unlined_output(FILE*) {}
void end_unlined_output(FILE*) {}
