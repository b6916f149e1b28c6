// OutputFiles: where the write-out command sends the manual: a file, or a printer port named
// LPT1 or LPT2. posix_output_files() is the real one; tests hand the viewer a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Files through POSIX; LPT1 and LPT2 (in any case) are the printer devices lp0 and lp1 of
// device_dir. A printer is opened, never created: without the device nothing is written.
std::unique_ptr<OutputFiles> make_posix_output_files(std::string device_dir);
OutputFiles& posix_output_files();  // with the devices of /dev

// The device a name stands for in device_dir ("/dev/lp0" for LPT1), or "" for a plain name.
std::string printer_device(const char* name, const std::string& device_dir);
