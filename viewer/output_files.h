// OutputFiles: where the write-out command sends the manual: a file, or a printer port named
// LPT1 or LPT2. A platform file implements system_output_files() (output_files_posix.cc on
// POSIX); tests hand the viewer a fake.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The platform's files and printers. A name that cannot be written at once (a FIFO no one
// reads) is one that cannot be opened.
OutputFiles& system_output_files();
