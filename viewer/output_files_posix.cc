#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "viewer/output_files_posix.h"

namespace {

// Opens without waiting: a FIFO that no one reads fails (ENXIO) rather than holding the viewer
// until a reader comes. The file then writes in the ordinary way.
int open_at_once(const char* path, int flags, mode_t mode = 0) {
  int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

class PosixOutputFiles final : public OutputFiles {
 public:
  explicit PosixOutputFiles(std::string device_dir) : device_dir_(std::move(device_dir)) {}

  int create(const char* name) override {
    std::string device = printer_device(name, device_dir_);
    if (!device.empty()) return open_at_once(device.c_str(), O_WRONLY);
    return open_at_once(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  int open_existing(const char* name) override {
    std::string device = printer_device(name, device_dir_);
    const char* path = device.empty() ? name : device.c_str();
    // Read and write access to a FIFO always succeeds, being its own reader; the write would
    // go nowhere. A FIFO comes here only when creating failed, so no one reads it.
    struct stat st{};
    if (::stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) return -1;
    return open_at_once(path, O_RDWR);
  }
  void write(int handle, const std::uint8_t* data, std::size_t length) override {
    // A reader that goes away mid-write is one more outcome of the write that is not examined:
    // SIGPIPE, which would end the viewer, is held back, and taken if the write caused it.
    sigset_t pipe_only, before;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    bool broken_pipe = false;
    while (length > 0) {
      ssize_t n = ::write(handle, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EPIPE) broken_pipe = true;
      if (n <= 0) break;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    if (broken_pipe && !sigismember(&before, SIGPIPE)) {
      timespec no_wait{};
      sigtimedwait(&pipe_only, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  void close(int handle) override { ::close(handle); }

 private:
  std::string device_dir_;
};
}  // namespace

std::unique_ptr<OutputFiles> make_posix_output_files(std::string device_dir) {
  return std::make_unique<PosixOutputFiles>(std::move(device_dir));
}

OutputFiles& system_output_files() {
  static PosixOutputFiles files("/dev");
  return files;
}

std::string printer_device(const char* name, const std::string& device_dir) {
  if (strcasecmp(name, "LPT1") == 0) return device_dir + "/lp0";
  if (strcasecmp(name, "LPT2") == 0) return device_dir + "/lp1";
  return "";
}
