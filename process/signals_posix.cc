#include <unistd.h>

#include "process/signals.h"

void take_default_action(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // pending until here in a handler
}

void die_by_signal(int signal_number) {
  take_default_action(signal_number);
  _exit(128 + signal_number);  // a signal whose default the raise did not carry out
}
