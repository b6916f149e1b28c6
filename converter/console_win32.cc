// The real console on Windows. Keys come from the console's input events, in a mode without
// line editing and echo for the conversion (put back on the way out; Ctrl-C stays a control
// event), or, when standard input is a pipe or a file, are its bytes. Standard output is in
// text mode, so that each line feed reaches a file or pipe as CR LF, as on DOS; the counts
// between the lines, which hold no line feed, go in binary mode (begin_unlined_output). The
// console gets UTF-8 (prepare_output).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "converter/console.h"

namespace {

bool is_console(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

class Win32Console final : public Console {
 public:
  Win32Console()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        console_input_(is_console(STD_INPUT_HANDLE)),
        pipe_input_(!console_input_ && GetFileType(input_) == FILE_TYPE_PIPE) {
    if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) ended_ = true;
  }

  bool key_waiting() override {
    if (key_read_ahead()) return true;
    if (ended_) return false;
    if (console_input_) return console_key_waiting();
    if (pipe_input_) {
      DWORD available = 0;
      if (PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) != 0) {
        if (available == 0) return false;
      } else if (GetLastError() != ERROR_NOT_SUPPORTED) {
        ended_ = true;  // the writer has gone: no key can come any more
        return false;
      }
      // A pipe that cannot be looked into (Wine's pipes from Linux programs) is read as a
      // file is: the next byte, or its end, is waited for.
    }
    // A file (or a device) is always ready: reading tells keys from the end.
    return read_ahead();
  }

  bool key_read_ahead() override { return ahead_at_ < ahead_end_; }

  int read_key() override {
    if (key_read_ahead()) return ahead_[ahead_at_++];
    if (ended_) return -1;
    if (console_input_) return read_console_key();
    return read_ahead() ? ahead_[ahead_at_++] : -1;
  }

  uint64_t now_ms() override { return GetTickCount64(); }

  bool output_is_terminal() override { return is_console(STD_OUTPUT_HANDLE); }

  // Keys only from the console here: reading a pipe or a file for one could wait.
  Arrival wait_for_data_or_key(FILE* data, int ms) override {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(data)));
    if (GetFileType(handle) != FILE_TYPE_PIPE) return Arrival::data;  // a file: at once
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms);
    for (;;) {
      DWORD available = 0;
      if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) {
        // A pipe that cannot be looked into (Wine's pipes and FIFOs from Linux programs):
        // nothing is known to arrive, so what was gathered goes to the file before the read
        // waits. Else the writer has gone: the read says so.
        return GetLastError() == ERROR_NOT_SUPPORTED && ms >= 0 ? Arrival::nothing
                                                                : Arrival::data;
      }
      if (available > 0) return Arrival::data;
      if (key_read_ahead() || (console_input_ && !ended_ && console_key_waiting())) {
        return Arrival::key;
      }
      if (ms >= 0 && GetTickCount64() >= until) return Arrival::nothing;
      Sleep(1);
    }
  }

  void begin_keys() override {
    if (!console_input_ || keys_mode_ || GetConsoleMode(input_, &saved_mode_) == 0) return;
    keys_mode_ = SetConsoleMode(input_, saved_mode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT |
                                                                         ENABLE_ECHO_INPUT)) != 0;
  }
  void end_keys() override {
    if (keys_mode_) SetConsoleMode(input_, saved_mode_);
    keys_mode_ = false;
  }

 private:
  // The keys that have come from a pipe or a file, as many as one read gives (it waits for
  // the first), into the program's buffer; false, and ended for good, at the end of input
  // or on an error.
  bool read_ahead() {
    DWORD got = 0;
    if (ReadFile(input_, ahead_, sizeof ahead_, &got, nullptr) != 0 && got > 0) {
      ahead_at_ = 0;
      ahead_end_ = got;
      return true;
    }
    ended_ = true;
    return false;
  }

  // The character of a key-down event, or -1 for any other event (key-ups, a lone Shift, the
  // mouse, the window). Esc is 27 also where the console gives it no character (Wine).
  static int key_of(const INPUT_RECORD& event) {
    if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) return -1;
    const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    if (key.wVirtualKeyCode == VK_ESCAPE) return 27;
    const char ch = key.uChar.AsciiChar;
    return ch != 0 ? static_cast<unsigned char>(ch) : -1;
  }

  // Takes the events before the first key off the console's queue; true when a key waits.
  bool console_key_waiting() {
    for (;;) {
      INPUT_RECORD event;
      DWORD got = 0;
      if (PeekConsoleInputA(input_, &event, 1, &got) == 0) {
        ended_ = true;
        return false;
      }
      if (got == 0) return false;
      if (key_of(event) >= 0) return true;
      ReadConsoleInputA(input_, &event, 1, &got);
    }
  }

  int read_console_key() {
    for (;;) {
      INPUT_RECORD event;
      DWORD got = 0;
      if (ReadConsoleInputA(input_, &event, 1, &got) == 0 || got != 1) {
        ended_ = true;
        return -1;
      }
      const int key = key_of(event);
      if (key >= 0) return key;
    }
  }

  HANDLE input_;
  DWORD saved_mode_ = 0;
  bool keys_mode_ = false;
  bool console_input_;
  bool pipe_input_;
  bool ended_ = false;
  unsigned char ahead_[64];  // keys read and not yet taken: ahead_at_ to ahead_end_
  DWORD ahead_at_ = 0;
  DWORD ahead_end_ = 0;
};

// Ctrl-C and Ctrl-Break are swallowed; closing the console or ending the session still ends
// the program.
BOOL WINAPI swallow_break(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

Console& system_console() {
  static Win32Console console;
  return console;
}

namespace {

UINT console_code_page_before = 0;

void restore_console_code_page() {
  SetConsoleOutputCP(console_code_page_before);
}

}  // namespace

void prepare_output() {
  static char output_buffer[1 << 16];
  setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  if (!is_console(STD_OUTPUT_HANDLE)) return;
  // Names are the bytes of their UTF-16 (main_win32.cc): the console shows them as they are
  // in its UTF-8 code page, whatever its own, given whole sequences. So the bytes go to it
  // untranslated, in the buffer's blocks (written at each flush: the counter's, the abort
  // question's, the end's), and its line feeds begin new lines by themselves. The console
  // is the user's window, shared with the shell: its code page is put back at the end.
  _setmode(_fileno(stdout), _O_BINARY);
  console_code_page_before = GetConsoleOutputCP();
  if (console_code_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
    atexit(restore_console_code_page);
  }
}

namespace {

FILE* unlined_stream = nullptr;  // the stream switched to binary, and its mode before
int unlined_mode_before = 0;

}  // namespace

void begin_unlined_output(FILE* out) {
  if (unlined_stream == out) return;
  end_unlined_output(unlined_stream);
  fflush(out);  // what it holds was written in its own mode
  const int before = _setmode(_fileno(out), _O_BINARY);
  if (before == -1) return;
  unlined_stream = out;
  unlined_mode_before = before;
}

void end_unlined_output(FILE* out) {
  if (out == nullptr || unlined_stream != out) return;
  fflush(out);
  _setmode(_fileno(out), unlined_mode_before);
  unlined_stream = nullptr;
}

void ignore_interrupt() {
  SetConsoleCtrlHandler(swallow_break, TRUE);
}
