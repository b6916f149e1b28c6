/*
 * Puts a target's input bytes on disk for code that reads real files, and turns a failed check or
 * file write into an abort.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/d3open.h"
#include "engine/d3workspace.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/handle_pool.h"
#include "engine/memory.h"
#include "engine/os.h"
#include "tests/support/scratch_dir.h"

void fuzz_check(bool cond, const char* what) {
  if (cond) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

const std::string& scratch_dir() {
  static const ScratchDir* dir = [] {
    struct stat st;
    auto* made = new ScratchDir(stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "");
    // Runs at normal exit, when dir is long set; an abort skips it, so the directory then stays.
    std::atexit([] { delete dir; });
    return made;
  }();
  return dir->dir;
}

void write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    // A write may take fewer bytes than asked, so the loop resumes at done.
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

int lowest_free_descriptor() {
  // dup picks the lowest free number: with 0 to 4 open it gives 5, and 6 if a run leaked 5.
  int fd = dup(STDERR_FILENO);
  if (fd >= 0) ::close(fd);
  return fd;
}

