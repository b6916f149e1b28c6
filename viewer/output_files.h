// OutputFiles: where the write-out command sends the manual: a file, or a printer port named
// LPT1 or LPT2. posix_output_files() is the real one; tests hand the viewer a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;
  // Creates the file, or cuts an existing one to length 0. A handle, or -1.
  virtual int create(const char* name) = 0;
  // Opens an existing file for reading and writing, from its start. A handle, or -1.
  virtual int open_existing(const char* name) = 0;
  // Writes the whole block; what the system reports about it is not examined.
  virtual void write(int handle, const std::uint8_t* data, std::size_t length) = 0;
  virtual void close(int handle) = 0;
};

OutputFiles& posix_output_files();

// The path a name given by the user stands for: LPT1 and LPT2 (in any case) are the first two
// printer devices, /dev/lp0 and /dev/lp1; any other name is itself.
std::string output_path(const char* name);
