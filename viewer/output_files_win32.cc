// The write-out's files on Windows, through the C library's descriptors: LPT1 and LPT2 are
// the system's own device names for the printer ports, opened like any file name.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "output_files.h"

namespace {

class Win32OutputFiles final : public OutputFiles {
 public:
  int create(const char* name) override {
    return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  }
  int open_existing(const char* name) override { return _open(name, _O_RDWR | _O_BINARY); }
  void write(int handle, const std::uint8_t* data, std::size_t length) override {
    while (length > 0) {
      const unsigned chunk = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
      const int n = _write(handle, data, chunk);
      if (n <= 0) return;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  void close(int handle) override { _close(handle); }
};

}  // namespace

OutputFiles& system_output_files() {
  static Win32OutputFiles files;
  return files;
}
