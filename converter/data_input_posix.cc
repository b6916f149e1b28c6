// The data file on Linux: read and poll on its descriptor.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "converter/data_input.h"

int64_t read_data_block(FILE* data, void* buffer, size_t n) {
  for (;;) {
    ssize_t got = read(fileno(data), buffer, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {  // a descriptor that another program made non-blocking
      data_arrives_within(data, -1);
      continue;
    }
    return -1;
  }
}

bool data_arrives_within(FILE* data, int ms) {
  struct pollfd input = {fileno(data), POLLIN, 0};
  int ready;
  do ready = poll(&input, 1, ms);
  while (ready < 0 && errno == EINTR);
  return ready != 0;  // an error or a hang-up: the read tells what it is
}

int first_read_error(FILE* data) {
  char byte;
  ssize_t got;
  do got = pread(fileno(data), &byte, 1, 0);
  while (got < 0 && errno == EINTR);
  return got >= 0 || errno == ESPIPE ? 0 : errno;
}

bool data_is_regular_file(FILE* data) {
  struct stat status;
  return fstat(fileno(data), &status) == 0 && S_ISREG(status.st_mode);
}
