// The converter's console: keys from standard input, the monotonic clock that paces the
// conversion loop, whether standard output is a terminal (or the null device), and the
// interrupt key. Keys come
// from a terminal in non-canonical, no-echo mode (restored on every way out) or, when
// standard input is a pipe or a file, are its bytes; once input has ended no key is ever
// waiting. While keys come from a terminal, every signal whose default ends the program puts
// the terminal's mode back first and then ends it by that signal, and a stop (Ctrl-Z) leaves
// the terminal usable until the job is continued. While the data file stalls, it waits for
// data and keys at once. It also buffers standard output in large blocks off a terminal.
// console_posix.cc and console_win32.cc are the real consoles; tests script one
// (tests/support/scripted_console.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "converter/data_input.h"

struct Console {
  // Never waits; false for good once input has ended. Asks the system, which may hand over
  // more keys than one: they are kept, and read_key takes them one by one.
  virtual bool key_waiting() = 0;
  // Whether a key read already waits in the program's own buffer: no system call, cheap
  // enough to ask per record.
  virtual bool key_read_ahead() { return false; }
  virtual int read_key() = 0;      // waits for one key; -1 once input has ended
  virtual uint64_t now_ms() = 0;   // monotonic milliseconds, cheap enough to read per record
  virtual bool output_is_terminal() = 0;
  // Whether standard output is the null device, where nobody sees what is written.
  virtual bool output_discarded() { return false; }
  // Whether the data file may keep its bytes waiting (a FIFO, a terminal, a device): false
  // for a regular file, which is then read without a look first.
  virtual bool data_may_wait(FILE* data) { return !data_is_regular_file(data); }
  // Puts a terminal on standard input into the mode for single unechoed keys, and back.
  virtual void begin_keys() = 0;
  virtual void end_keys() = 0;
  // The loop's reads of the data file, through here so that tests can script them.
  virtual int64_t read_data(FILE* data, void* buffer, size_t n) {
    return read_data_block(data, buffer, n);
  }
  // Waits at most ms milliseconds (-1: no limit) for the data file to be readable (its end
  // and an error count: the read tells) or a key to come: which came first, data when both,
  // nothing when the time ran out. Where the data cannot be watched, data once ms is -1.
  enum class Arrival { data, key, nothing };
  virtual Arrival wait_for_data_or_key(FILE* data, int ms) = 0;

 protected:
  ~Console() = default;
};

// The console of this process.
Console& system_console();

// Standard output fully buffered in large blocks when it is not a terminal; on Windows also
// on the console, which then shows the names' bytes as UTF-8 until the program ends. Call
// before anything is printed.
void prepare_output();

// Between lines of text on a stream: bytes that hold no line feed (the counts off a
// terminal) go to it as they are, from begin_unlined_output until end_unlined_output, which
// comes before any other text is written to the stream. On Windows that spares them the
// text mode's pass, which writes a file 2 KB at a time (a system call each): the stream is
// binary meanwhile and written in its buffer's blocks; its bytes are the same. Each call
// is cheap when it finds the stream as it would leave it.
void begin_unlined_output(FILE* out);
void end_unlined_output(FILE* out);

// Ctrl-C no longer stops the program.
void ignore_interrupt();

// Keys mode for as long as it lives.
class KeysSession {
 public:
  explicit KeysSession(Console& console) : console_(console) { console_.begin_keys(); }
  ~KeysSession() { console_.end_keys(); }
  KeysSession(const KeysSession&) = delete;
  KeysSession& operator=(const KeysSession&) = delete;

 private:
  Console& console_;
};
