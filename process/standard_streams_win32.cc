#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "process/standard_streams.h"

bool ensure_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    // The lowest free descriptor: this one, since those below it are open.
    int opened = _open("NUL", _O_RDWR | _O_BINARY);
    if (opened != fd) {
      if (opened >= 0) _close(opened);
      return false;
    }
  }
  return true;
}

void ignore_broken_pipe() {}

void ignore_file_size_signal() {}
