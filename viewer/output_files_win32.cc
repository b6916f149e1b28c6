// The write-out's files on Windows. A typed name is PC bytes, as DOS took names in the OEM
// code page: it goes to UTF-16 by CP437 and is opened by CreateFileW, so that no code page's
// best fit turns it into another name. LPT1 and LPT2 are the system's own device names for
// the printer ports, opened like any file name. The handle is the C library's descriptor of
// what was opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "viewer/cp437.h"
#include "viewer/output_files.h"

namespace {

int open_name(const char* name, DWORD access, DWORD disposition) {
  const std::u16string wide = cp437_file_name(name);
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

class Win32OutputFiles final : public OutputFiles {
 public:
  int create(const char* name) override { return open_name(name, GENERIC_WRITE, CREATE_ALWAYS); }
  int open_existing(const char* name) override {
    return open_name(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  }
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
