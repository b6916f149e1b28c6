// HostileTerminal: runs the built qordanman on a pseudo-terminal read through libvterm, and
// does to it what a hostile terminal does: sends keys in bursts far faster than it draws,
// resizes it in storms, sends it SIGHUP or SIGTERM, or hangs up by closing the terminal. The
// program runs with QORDANMAN_TEST_SYNC set, so it marks each moment it waits for a key; the
// session is idle when the last thing the program wrote was that mark and nothing follows.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <string>

struct HostileTerminal {
  // The program runs in directory dir (where a write-out lands), or in the test's own.
  explicit HostileTerminal(int rows = 25, int cols = 80, const std::string& dir = "");
  ~HostileTerminal();
  HostileTerminal(const HostileTerminal&) = delete;
  HostileTerminal& operator=(const HostileTerminal&) = delete;

  // Queues a key as the emulator sends it (following the program's key modes); send() writes
  // everything queued in one go, reading the program's output meanwhile so neither side stalls.
  void queue_key(VTermKey k);
  void queue_char(char c);
  void queue_bytes(const std::string& bytes);  // as they are, whatever they are
  void send();
  // Writes what is queued without reading anything back: a terminal that has stopped reading.
  // Returns the bytes that went in before the terminal's input queue was full.
  size_t send_without_reading();
  // Resizes the terminal as a window manager does (the program gets SIGWINCH).
  void resize(int rows, int cols);
  // Waits until the program is waiting for a key with nothing more to draw: its last output is
  // the idle mark and quiet_ms pass without more. False on a timeout or when it ended.
  bool idle(int quiet_ms = 200, int timeout_ms = 20000);

  void signal(int sig);
  void hang_up();  // closes the terminal's master side, as a closed terminal window does
  // Waits for the program to end: true with its wait status, false after timeout_ms. Reads
  // its output meanwhile unless read_output is false.
  bool wait_end(int timeout_ms, int* status, bool read_output = true);
  // CPU time the program has used so far, in clock ticks (from /proc); -1 once it is gone.
  long cpu_ticks() const;
  pid_t pid() const { return child_; }

  // The terminal's settings as they were before the program started, and as they are now.
  const termios& modes_before() const { return before_; }
  bool modes_now(termios* t) const;

  std::u32string row(int r) const;
  VTermScreenCell cell(int r, int c) const;
  VTermPos cursor() const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  bool pump(int timeout_ms);  // reads what is there; false on timeout or end of output
  void feed(const char* bytes, size_t n);
  void take_vterm_output();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  int wait_status_ = 0;  // once reaped
  int rows_, cols_;
  termios before_{};
  std::string to_send_;
  std::string tail_;        // output bytes that may begin an idle mark
  bool idle_last_ = false;  // the latest output ended with the idle mark
};
