/*
 * Writes output through POSIX descriptors. Both ways of opening first pass the name through
 * printer_device, so a printer name leads to a device under device_dir_ and any other is used as a
 * path. The caller must close the descriptor.
 */
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include "output_files.h"

namespace {
class PosixOutputFiles final : public OutputFiles {
 public:
  explicit PosixOutputFiles(std::string device_dir) : device_dir_(std::move(device_dir)) {}

  int create(const char* name) override {
    std::string device = printer_device(name, device_dir_);
    // Without O_CREAT a missing device gives -1, not an ordinary file in its place.
    if (!device.empty()) return ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  int open_existing(const char* name) override {
    std::string device = printer_device(name, device_dir_);
    return ::open(device.empty() ? name : device.c_str(), O_RDWR | O_CLOEXEC);
  }
  void write(int handle, const std::uint8_t* data, std::size_t length) override {
    while (length > 0) {
      ssize_t n = ::write(handle, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      // A write may take only part: if 4 of 10 bytes go out, the next pass sends the other 6.
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  void close(int handle) override { ::close(handle); }

 private:
  std::string device_dir_;
};
}  // namespace

std::unique_ptr<OutputFiles> make_posix_output_files(std::string device_dir) {
  return std::make_unique<PosixOutputFiles>(std::move(device_dir));
}

OutputFiles& posix_output_files() {
  static PosixOutputFiles files("/dev");
  return files;
}

std::string printer_device(const char* name, const std::string& device_dir) {
  // The whole name must match, so "lpt1" is a printer but "LPT1.txt" is not.
  if (strcasecmp(name, "LPT1") == 0) return device_dir + "/lp0";
  if (strcasecmp(name, "LPT2") == 0) return device_dir + "/lp1";
  return "";
}
