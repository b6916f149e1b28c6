#include "hostile_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
const std::string kMark = "\033_qordanman:idle\033\\";
// curses switches the keypad to application mode in its key read, after the mark, each time
// it has given the terminal back and taken it again (after SIGTSTP, for one): no drawing.
const std::string kKeypadOn = "\033[?1h\033=";

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

HostileTerminal::HostileTerminal(int rows, int cols, const std::string& dir)
    : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  struct winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  child_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (child_ == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE", "ESCDELAY"}) unsetenv(name);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("QORDANMAN_TEST_SYNC", "1", 1);
    execl(QORDANMAN_PATH, "qordanman", static_cast<char*>(nullptr));
    _exit(127);
  }
  tcgetattr(master_, &before_);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

HostileTerminal::~HostileTerminal() {
  if (child_ > 0 && !reaped_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void HostileTerminal::feed(const char* bytes, size_t n) {
  tail_.append(bytes, n);
  for (;;) {
    size_t at = tail_.find(kMark);
    if (at == std::string::npos) break;
    vterm_input_write(vt_, tail_.data(), at);
    tail_.erase(0, at + kMark.size());
    idle_last_ = true;
  }
  // What is left was drawn after the last mark, or may be the start of the next one.
  if (!tail_.empty() && tail_ != kKeypadOn) idle_last_ = false;
  size_t keep = std::min(tail_.size(), kMark.size() - 1);
  while (keep > 0 && tail_.compare(tail_.size() - keep, keep, kMark, 0, keep) != 0) --keep;
  vterm_input_write(vt_, tail_.data(), tail_.size() - keep);
  tail_.erase(0, tail_.size() - keep);
  take_vterm_output();  // the emulator's answers to queries go back to the program
}

void HostileTerminal::take_vterm_output() {
  char buf[1024];
  size_t n;
  while ((n = vterm_output_read(vt_, buf, sizeof buf)) > 0) to_send_.append(buf, n);
}

void HostileTerminal::queue_key(VTermKey k) {
  vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
  take_vterm_output();
}

void HostileTerminal::queue_char(char c) {
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(static_cast<unsigned char>(c)), VTERM_MOD_NONE);
  take_vterm_output();
}

void HostileTerminal::queue_bytes(const std::string& bytes) { to_send_ += bytes; }

void HostileTerminal::send() {
  long long deadline = now_ms() + 20000;
  while (!to_send_.empty() && master_ >= 0 && now_ms() < deadline) {
    ssize_t w = write(master_, to_send_.data(), to_send_.size());
    if (w > 0) {
      to_send_.erase(0, static_cast<size_t>(w));
      idle_last_ = false;
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    if (!to_send_.empty()) pump(5);  // the program may be blocked writing to us
  }
}

size_t HostileTerminal::send_without_reading() {
  size_t sent = 0;
  while (!to_send_.empty()) {
    ssize_t w = write(master_, to_send_.data(), to_send_.size());
    if (w <= 0) break;
    to_send_.erase(0, static_cast<size_t>(w));
    sent += static_cast<size_t>(w);
  }
  to_send_.clear();
  idle_last_ = false;
  return sent;
}

bool HostileTerminal::pump(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[8192];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);  // EIO once it has ended
  feed(buf, static_cast<size_t>(n));
  return true;
}

void HostileTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
  idle_last_ = false;
}

bool HostileTerminal::idle(int quiet_ms, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  send();
  while (now_ms() < deadline) {
    if (!pump(quiet_ms)) {
      if (idle_last_) return true;
      if (reaped_ || waitpid(child_, &wait_status_, WNOHANG) == child_) {
        reaped_ = true;
        return false;
      }
    }
  }
  return false;
}

void HostileTerminal::signal(int sig) { kill(child_, sig); }

void HostileTerminal::hang_up() {
  close(master_);
  master_ = -1;
}

bool HostileTerminal::wait_end(int timeout_ms, int* status, bool read_output) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Keep reading, so that a program writing its last picture is never stalled.
    if (read_output) {
      pump(1);
    } else {
      usleep(1000);
    }
    if (reaped_ || waitpid(child_, &wait_status_, WNOHANG) == child_) {
      reaped_ = true;
      *status = wait_status_;
      return true;
    }
    if (now_ms() >= deadline) return false;
    if (master_ < 0) usleep(1000);
  }
}

long HostileTerminal::cpu_ticks() const {
  std::ifstream in("/proc/" + std::to_string(child_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

bool HostileTerminal::modes_now(termios* t) const {
  return master_ >= 0 && tcgetattr(master_, t) == 0;
}

VTermScreenCell HostileTerminal::cell(int r, int c) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
  return cell;
}

std::u32string HostileTerminal::row(int r) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) {
    uint32_t ch = cell(r, c).chars[0];
    s += ch == 0 ? U' ' : static_cast<char32_t>(ch);
  }
  return s;
}

VTermPos HostileTerminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}
