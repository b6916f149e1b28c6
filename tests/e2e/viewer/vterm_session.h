// VtSession: runs the built qordanman on a pseudo-terminal of a chosen size and reads its
// screen through libvterm, a real terminal emulator; keys are sent as the emulator would send
// them (following the program's cursor-key and keypad modes). The program is started with
// QORDANMAN_TEST_SYNC set, so it marks the end of every update; the session strips the marks
// from the stream and counts them, which tells it exactly when the picture is complete.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <string>
#include <vector>

struct VtSession {
  // env: "NAME=value" settings for the program (TERM, LANG, ...); "NAME=" removes one.
  VtSession(const std::vector<std::string>& env, int rows = 25, int cols = 80);
  ~VtSession();
  VtSession(const VtSession&) = delete;
  VtSession& operator=(const VtSession&) = delete;

  // Waits until the program has finished the update that follows the last key sent (or its
  // first screen). False on a timeout or when the program ended.
  bool settle(int timeout_ms = 10000);
  void key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);
  void type(const std::string& ascii, VTermModifier mod = VTERM_MOD_NONE);
  // Sends the bytes of one key as they are, for key forms the emulator itself would not send.
  void send(const std::string& bytes);
  // Resizes the terminal as a window manager would; the program repaints.
  void resize(int rows, int cols);
  void signal(int sig);
  // Reads until the program ends; its exit status, or -1 on a timeout or a signal.
  int wait_exit(int timeout_ms = 10000);
  int raw_wait_status() const { return wait_status_; }

  std::u32string row(int r) const;   // the row's characters, blanks as spaces
  std::string row_ascii(int r) const;  // same, with every character beyond ASCII as '?'
  VTermScreenCell cell(int r, int c) const;
  VTermPos cursor() const;

 private:
  bool pump(int timeout_ms);  // reads once; false on timeout or end of output
  void feed(const char* bytes, size_t n);
  void flush_vterm_output();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t child_ = -1;
  int rows_, cols_;
  std::string pending_;  // bytes that may begin a sync mark
  int marks_ = 0;        // sync marks seen
  int keys_sent_ = 0;
  bool ended_ = false;
  int wait_status_ = 0;
};

// Line i of manual.txt as stored (CP437, without its CR LF), to compare the screen with.
std::string manual_line(int i);
