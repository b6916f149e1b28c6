#include <fcntl.h>
#include <io.h>

#include "standard_streams.h"

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    // The lowest free descriptor is this one: those below it are open.
    int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null >= 0 && null != fd) _close(null);
  }
}
