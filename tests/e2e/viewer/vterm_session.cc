#include "tests/e2e/viewer/vterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

const std::string kEndOfUpdateMark = "\033_qordanman:idle\033\\";

namespace {
const std::string& kMark = kEndOfUpdateMark;
// The keypad's application mode, sent again on each continue after a stop, may come after the
// mark while the viewer waits: no drawing.
const std::string kKeypadOn = "\033[?1h\033=";

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

VtTerminal::VtTerminal(const std::vector<std::string>& env, int rows, int cols,
                       const std::string& dir, const std::vector<int>& closed)
    : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // With the alternate screen on, a program that switched to it would lose its last picture
  // at exit here too, as it would in a real terminal.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  struct winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // forkpty's steps, with the terminal's modes taken before the program can change them.
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
  tcgetattr(master_, &modes_before_);
  child_ = fork();
  if (child_ == 0) {
    close(master_);
    if (login_tty(slave) != 0) _exit(125);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    for (int fd : closed) close(fd);
    struct rlimit no_core{0, 0};  // the fault signals the tests send leave no core files
    setrlimit(RLIMIT_CORE, &no_core);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE", "ESCDELAY"}) unsetenv(name);
    setenv("QORDANMAN_MARK_UPDATES", "1", 1);  // env may take it away again
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      std::string name = e.substr(0, eq), value = e.substr(eq + 1);
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    execl(QORDANMAN_PATH, "qordanman", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

VtTerminal::~VtTerminal() {
  if (child_ > 0 && !reaped_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void VtTerminal::feed(const char* bytes, size_t n) {
  output_.append(bytes, n);
  tail_.append(bytes, n);
  for (;;) {
    size_t at = tail_.find(kMark);
    if (at == std::string::npos) break;
    vterm_input_write(vt_, tail_.data(), at);
    tail_.erase(0, at + kMark.size());
    ++marks_;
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

void VtTerminal::take_vterm_output() {
  char buf[1024];
  size_t n;
  while ((n = vterm_output_read(vt_, buf, sizeof buf)) > 0) to_send_.append(buf, n);
}

void VtTerminal::queue_key(VTermKey k, VTermModifier mod) {
  vterm_keyboard_key(vt_, k, mod);
  take_vterm_output();
}

void VtTerminal::queue_char(char c, VTermModifier mod) {
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(static_cast<unsigned char>(c)), mod);
  take_vterm_output();
}

void VtTerminal::queue_bytes(const std::string& bytes) { to_send_ += bytes; }

void VtTerminal::send() {
  long long deadline = now_ms() + kPatientMs;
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

bool VtTerminal::pump(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[8192];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);  // EIO once it has ended
  feed(buf, static_cast<size_t>(n));
  return true;
}

void VtTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
  idle_last_ = false;
}

void VtTerminal::signal(int sig) {
  if (child_ > 0) kill(child_, sig);  // never -1, which would mean every process
}

bool VtTerminal::reaped() {
  if (!reaped_ && child_ > 0 && waitpid(child_, &wait_status_, WNOHANG) == child_) reaped_ = true;
  return reaped_;
}

bool VtTerminal::wait_end(int timeout_ms, int* status, bool read_output) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Keep reading, so that a program writing its last picture is never stalled.
    if (read_output) {
      pump(1);
    } else {
      usleep(1000);
    }
    if (reaped()) {
      // Whatever it wrote before it ended is still in the terminal's queue: show all of it.
      while (read_output && pump(0)) {
      }
      *status = wait_status_;
      return true;
    }
    if (now_ms() >= deadline) return false;
    if (master_ < 0) usleep(1000);
  }
}

VTermScreenCell VtTerminal::cell(int r, int c) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
  return cell;
}

std::u32string VtTerminal::row(int r) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) {
    uint32_t ch = cell(r, c).chars[0];
    s += ch == 0 ? U' ' : static_cast<char32_t>(ch);
  }
  return s;
}

std::string VtTerminal::row_ascii(int r) const {
  std::string s;
  for (char32_t ch : row(r)) s += ch < 0x80 ? static_cast<char>(ch) : '?';
  return s;
}

VTermPos VtTerminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

bool VtSession::settle(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (marks_ < keys_sent_ + 1) {
    long long left = deadline - now_ms();
    if (left <= 0 || !pump(static_cast<int>(left))) return false;
    send();  // answers to the program's queries
  }
  return true;
}

void VtSession::key(VTermKey k, VTermModifier mod) {
  ++keys_sent_;
  queue_key(k, mod);
  send();
}

void VtSession::type(const std::string& ascii, VTermModifier mod) {
  for (char c : ascii) {
    ++keys_sent_;
    queue_char(c, mod);
    send();
    settle();
  }
}

void VtSession::send(const std::string& bytes) {
  ++keys_sent_;
  queue_bytes(bytes);
  send();
}

void VtSession::resize(int rows, int cols) {
  ++keys_sent_;  // the repaint ends with a mark like a key's update
  VtTerminal::resize(rows, cols);
}

int VtSession::wait_exit(int timeout_ms) {
  int status = 0;
  if (!wait_end(timeout_ms, &status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string manual_line(int i) {
  std::ifstream in(MANUAL_PATH, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  for (int k = 0; k < i; ++k) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}
