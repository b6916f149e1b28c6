// The real console on Linux: termios, poll and read on standard input, the vDSO clock.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "converter/console.h"

namespace {

// Keys from a terminal, between begin_keys and end_keys; for the signal handlers too.
struct termios saved_mode;                 // the terminal's mode before begin_keys
struct termios keys_mode;                  // non-canonical, no echo, one key at a time
volatile sig_atomic_t terminal_keys = 0;   // standard input is a terminal we take keys from
volatile sig_atomic_t mode_in_effect = 0;  // keys_mode set by us and not undone since

// A job in the background must leave the terminal alone: changing its mode or reading from
// it would stop the program (SIGTTOU, SIGTTIN), and the keys typed there are not for it.
bool in_foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void take_keys_mode() {
  if (!mode_in_effect && in_foreground() && tcsetattr(STDIN_FILENO, TCSANOW, &keys_mode) == 0) {
    mode_in_effect = 1;
  }
}

// Puts the terminal back, then lets the signal have its default effect.
void restore_and_reraise(int signal_number) {
  if (mode_in_effect) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_in_effect = 0;
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// After a stop (Ctrl-Z) the shell has put its own mode back; the keys mode is taken again
// at the next look for a key, if the job is then in the foreground.
void forget_keys_mode(int) {
  mode_in_effect = 0;
}

// Handled while keys come from a terminal: the signals that end the program by default,
// and the continue after a stop. One that is ignored (nohup) stays ignored.
struct ModeSignal {
  int number;
  void (*handler)(int);
};
constexpr ModeSignal kModeSignals[] = {{SIGTERM, restore_and_reraise},
                                       {SIGHUP, restore_and_reraise},
                                       {SIGQUIT, restore_and_reraise},
                                       {SIGCONT, forget_keys_mode}};
constexpr int kModeSignalCount = 4;
struct sigaction saved_actions[kModeSignalCount];

class PosixConsole final : public Console {
 public:
  bool key_waiting() override {
    if (has_pending_) return true;
    if (ended_) return false;
    if (terminal_keys) {
      take_keys_mode();
      if (!mode_in_effect) return false;  // in the background
    }
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do ready = poll(&input, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0 || (input.revents & POLLNVAL) != 0) {
      ended_ = true;
      return false;
    }
    if (ready == 0) return false;
    // Readable also means ended: find out by reading the key now.
    int key = read_byte();
    if (key < 0) return false;
    pending_ = static_cast<unsigned char>(key);
    has_pending_ = true;
    return true;
  }

  int read_key() override {
    if (has_pending_) {
      has_pending_ = false;
      return pending_;
    }
    if (ended_) return -1;
    return read_byte();
  }

  uint64_t now_ms() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  }

  bool output_is_terminal() override { return isatty(STDOUT_FILENO) == 1; }

  void begin_keys() override {
    if (terminal_keys || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    keys_mode = saved_mode;
    keys_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys_mode.c_cc[VMIN] = 1;
    keys_mode.c_cc[VTIME] = 0;
    for (int i = 0; i < kModeSignalCount; ++i) {
      sigaction(kModeSignals[i].number, nullptr, &saved_actions[i]);
      if (saved_actions[i].sa_handler == SIG_DFL) {
        signal(kModeSignals[i].number, kModeSignals[i].handler);
      }
    }
    terminal_keys = 1;
    take_keys_mode();
  }

  void end_keys() override {
    if (!terminal_keys) return;
    if (mode_in_effect && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    mode_in_effect = 0;
    terminal_keys = 0;
    for (int i = 0; i < kModeSignalCount; ++i) {
      sigaction(kModeSignals[i].number, &saved_actions[i], nullptr);
    }
  }

 private:
  // One byte of input, waiting for it; -1, and ended for good, at its end or on an error.
  int read_byte() {
    unsigned char byte;
    for (;;) {
      ssize_t got = read(STDIN_FILENO, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, -1);
        continue;
      }
      ended_ = true;
      return -1;
    }
  }

  bool has_pending_ = false;
  bool ended_ = false;
  unsigned char pending_ = 0;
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

bool ensure_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, since those below it are open.
    int opened = open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

bool finish_output() {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !ferror(stdout)) return true;
  fprintf(stderr, "qordan: cannot write to standard output: %s\n",
          strerror(error != 0 ? error : EIO));
  return false;
}

void ignore_interrupt() {
  signal(SIGINT, SIG_IGN);
}
