// VtTerminal: runs the built qordanman on a pseudo-terminal of a chosen size and reads its
// screen through libvterm, a real terminal emulator; keys are made as the emulator would send
// them (following the program's cursor-key and keypad modes). The program is qordanman as
// shipped, asked by its environment (QORDANMAN_MARK_UPDATES=1) to mark the end of every
// update, each moment it waits for a key; the terminal strips the marks from the stream and
// counts them.
//
// VtSession builds on it for scripted sessions: one key, then one complete update, and so on.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <string>
#include <vector>

// How long a test waits for what it expects before it calls it missing. Generous on purpose:
// on a loaded machine the program may wait seconds for a CPU. The tests check what happens;
// how fast it happens is for the benchmarks.
constexpr int kPatientMs = 60000;

class VtTerminal {
 public:
  // env: "NAME=value" settings for the program (TERM, LANG, ...); "NAME=" removes one. The
  // program runs in directory dir (where a write-out lands), or in the test's own, with the
  // standard descriptors in `closed` closed.
  VtTerminal(const std::vector<std::string>& env, int rows, int cols, const std::string& dir = "",
             const std::vector<int>& closed = {});
  ~VtTerminal();
  VtTerminal(const VtTerminal&) = delete;
  VtTerminal& operator=(const VtTerminal&) = delete;

  // Queues a key as the emulator sends it; send() writes everything queued in one go, reading
  // the program's output meanwhile so neither side stalls.
  void queue_key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);
  void queue_char(char c, VTermModifier mod = VTERM_MOD_NONE);
  void queue_bytes(const std::string& bytes);  // as they are, whatever they are
  void send();
  // Resizes the terminal as a window manager does (the program gets SIGWINCH and repaints).
  void resize(int rows, int cols);
  void signal(int sig);
  // Waits for the program to end: true with its wait status, false after timeout_ms. Reads its
  // output meanwhile, to the last byte, unless read_output is false.
  bool wait_end(int timeout_ms, int* status, bool read_output = true);
  pid_t pid() const { return child_; }

  std::u32string row(int r) const;     // the row's characters, blanks as spaces
  std::string row_ascii(int r) const;  // same, with every character beyond ASCII as '?'
  VTermScreenCell cell(int r, int c) const;
  VTermPos cursor() const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Every byte the program wrote so far, as it came, the end-of-update marks included.
  const std::string& output() const { return output_; }

 protected:
  bool pump(int timeout_ms);  // reads what is there; false on timeout or end of output
  bool reaped();              // true once the program has ended (its status in wait_status_)

  int master_ = -1;
  termios modes_before_{};  // the terminal's settings before the program started
  std::string to_send_;     // keys and the emulator's answers, not yet written
  int marks_ = 0;           // sync marks seen
  bool idle_last_ = false;  // the latest output ended with the sync mark
  int wait_status_ = 0;     // once reaped

 private:
  void feed(const char* bytes, size_t n);
  void take_vterm_output();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  pid_t child_ = -1;
  bool reaped_ = false;
  int rows_, cols_;
  std::string tail_;  // output bytes that may begin a sync mark
  std::string output_;
};

// The end-of-update mark that QORDANMAN_MARK_UPDATES=1 asks for.
extern const std::string kEndOfUpdateMark;

class VtSession : public VtTerminal {
 public:
  explicit VtSession(const std::vector<std::string>& env, int rows = 25, int cols = 80,
                     const std::vector<int>& closed = {})
      : VtTerminal(env, rows, cols, "", closed) {}

  // Waits until the program has finished the update that follows the last key sent (or its
  // first screen). False on a timeout or when the program ended.
  bool settle(int timeout_ms = kPatientMs);
  void key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);
  void type(const std::string& ascii, VTermModifier mod = VTERM_MOD_NONE);
  // Sends the bytes of one key as they are, for key forms the emulator itself would not send.
  using VtTerminal::send;
  void send(const std::string& bytes);
  void resize(int rows, int cols);
  // Reads until the program ends; its exit status, or -1 on a timeout or a signal.
  int wait_exit(int timeout_ms = kPatientMs);
  int raw_wait_status() const { return wait_status_; }

 private:
  int keys_sent_ = 0;
};

// Line i of manual.txt as stored (CP437, without its CR LF), to compare the screen with.
std::string manual_line(int i);
