#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "process/standard_streams.h"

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

void ignore_broken_pipe() {
  if (isatty(STDOUT_FILENO) != 1 || isatty(STDERR_FILENO) != 1) signal(SIGPIPE, SIG_IGN);
}

void ignore_file_size_signal() { signal(SIGXFSZ, SIG_IGN); }
