// The data file BASE.dta as the conversion reads it: opened and tried before any table is
// replaced, then read in large blocks without waiting for a block to fill, whether it is a
// file, a FIFO or a slow device. data_input_posix.cc and data_input_win32.cc are the
// platform's reads; the conversion loop reads through its Console (console.h), so that tests
// can script what arrives when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

// Up to n bytes of the data file, as many as one read of the system gives: from a file all
// of them short of its end, from a FIFO or a terminal what has arrived (waiting for the
// first byte). 0 at the end, -1 on an error (errno set).
int64_t read_data_block(FILE* data, void* buffer, size_t n);
// Whether bytes of the data file can be read within ms milliseconds (-1: no limit; a file:
// at once). Also true at its end or on an error: the read tells which.
bool data_arrives_within(FILE* data, int ms);
// Whether the data file is a regular file (on Windows a disk file), whose reads never wait
// for bytes to arrive.
bool data_is_regular_file(FILE* data);
// Tries the data file's first byte without taking it: 0 when it reads, or the file is
// empty, or it is a FIFO or a terminal (whose bytes cannot be tried so); else the errno of
// the failed read (a directory, a failing device).
int first_read_error(FILE* data);

// The open data file, closed when its owner goes unless it is handed on.
class DataInput {
 public:
  DataInput() = default;
  explicit DataInput(FILE* file) : file_(file) {}
  DataInput(DataInput&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  DataInput(const DataInput&) = delete;
  DataInput& operator=(const DataInput&) = delete;
  DataInput& operator=(DataInput&&) = delete;
  ~DataInput() {
    if (file_ != nullptr) fclose(file_);
  }

  FILE* file() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  FILE* release() { return std::exchange(file_, nullptr); }

 private:
  FILE* file_ = nullptr;
};
