/*
 * Flushes standard output and also checks its error flag, because an earlier failed write may
 * leave fflush nothing to report.
 */
#include "process/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool finish_standard_output(const char* program) {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !ferror(stdout)) return true;
  fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
          strerror(error != 0 ? error : EIO));
  return false;
}
