// HostileTerminal: runs the built qordanman on a pseudo-terminal read through libvterm, and
// does to it what a hostile terminal does: sends keys in bursts far faster than it draws,
// resizes it in storms, sends it SIGHUP or SIGTERM, or hangs up by closing the terminal. The
// program is the viewer's test build, which marks each moment it waits for a key; the session
// is idle when the last thing the program wrote was that mark and nothing follows.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

#include "tests/e2e/viewer/vterm_session.h"

class HostileTerminal : public VtTerminal {
 public:
  // The program runs in directory dir (where a write-out lands), or in the test's own.
  explicit HostileTerminal(int rows = 25, int cols = 80, const std::string& dir = "");

  // Writes what is queued without reading anything back: a terminal that has stopped reading.
  // Returns the bytes that went in before the terminal's input queue was full.
  size_t send_without_reading();
  // Waits until the program is waiting for a key with nothing more to draw: its last output is
  // the idle mark, quiet_ms pass without more, and it sleeps in its key wait. False on a
  // timeout or when it ended.
  bool idle(int quiet_ms = 200, int timeout_ms = kPatientMs);
  // Waits until the program has written something more, then quiet_ms have passed without
  // more output and it sleeps in its key wait, up to timeout_ms. False when nothing came.
  bool wrote_and_went_quiet(int quiet_ms, int timeout_ms);
  // Whether it sleeps in a system call that waits for input (/proc says so).
  bool asleep_waiting_for_input() const;
  // Waits until the program sits blocked in a write to the terminal (as /proc shows its
  // system call), up to timeout_ms. False when it never got there.
  bool blocked_writing(int timeout_ms) const;

  void hang_up();  // closes the terminal's master side, as a closed terminal window does
  // CPU time the program has used so far, in clock ticks (from /proc); -1 once it is gone.
  long cpu_ticks() const;

  // The terminal's settings as they were before the program started, and as they are now.
  const termios& modes_before() const { return modes_before_; }
  bool modes_now(termios* t) const;
};
