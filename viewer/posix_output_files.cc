#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include "output_files.h"

namespace {
class PosixOutputFiles final : public OutputFiles {
 public:
  int create(const char* name) override {
    return ::open(output_path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  int open_existing(const char* name) override {
    return ::open(output_path(name).c_str(), O_RDWR | O_CLOEXEC);
  }
  void write(int handle, const std::uint8_t* data, std::size_t length) override {
    while (length > 0) {
      ssize_t n = ::write(handle, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  void close(int handle) override { ::close(handle); }
};
}  // namespace

OutputFiles& posix_output_files() {
  static PosixOutputFiles files;
  return files;
}

std::string output_path(const char* name) {
  if (strcasecmp(name, "LPT1") == 0) return "/dev/lp0";
  if (strcasecmp(name, "LPT2") == 0) return "/dev/lp1";
  return name;
}
