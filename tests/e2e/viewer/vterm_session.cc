#include "vterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
const std::string kMark = "\033_qordanman:idle\033\\";

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

VtSession::VtSession(const std::vector<std::string>& env, int rows, int cols)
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
  child_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (child_ == 0) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE", "ESCDELAY"}) unsetenv(name);
    setenv("QORDANMAN_TEST_SYNC", "1", 1);
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      std::string name = e.substr(0, eq), value = e.substr(eq + 1);
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    execl(QORDANMAN_PATH, "qordanman", static_cast<char*>(nullptr));
    _exit(127);
  }
}

VtSession::~VtSession() {
  if (child_ > 0 && !ended_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void VtSession::feed(const char* bytes, size_t n) {
  pending_.append(bytes, n);
  for (;;) {
    size_t at = pending_.find(kMark);
    if (at == std::string::npos) break;
    vterm_input_write(vt_, pending_.data(), at);
    ++marks_;
    pending_.erase(0, at + kMark.size());
  }
  // Keep back only a tail that could still be the start of a mark.
  size_t keep = std::min(pending_.size(), kMark.size() - 1);
  while (keep > 0 && pending_.compare(pending_.size() - keep, keep, kMark, 0, keep) != 0) --keep;
  vterm_input_write(vt_, pending_.data(), pending_.size() - keep);
  pending_.erase(0, pending_.size() - keep);
  flush_vterm_output();
}

void VtSession::flush_vterm_output() {
  char buf[256];
  size_t n;
  while ((n = vterm_output_read(vt_, buf, sizeof buf)) > 0) {
    for (size_t done = 0; done < n;) {
      ssize_t w = write(master_, buf + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }
}

bool VtSession::pump(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the program has closed the terminal
  feed(buf, static_cast<size_t>(n));
  return true;
}

bool VtSession::settle(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (marks_ < keys_sent_ + 1) {
    long long left = deadline - now_ms();
    if (left <= 0 || !pump(static_cast<int>(left))) return false;
  }
  return true;
}

void VtSession::key(VTermKey k, VTermModifier mod) {
  ++keys_sent_;
  vterm_keyboard_key(vt_, k, mod);
  flush_vterm_output();
}

void VtSession::type(const std::string& ascii, VTermModifier mod) {
  for (char c : ascii) {
    ++keys_sent_;
    vterm_keyboard_unichar(vt_, static_cast<uint32_t>(c), mod);
    flush_vterm_output();
    settle();
  }
}

void VtSession::send(const std::string& bytes) {
  ++keys_sent_;
  [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
}

void VtSession::resize(int rows, int cols) {
  ++keys_sent_;  // the repaint ends with a mark like a key's update
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void VtSession::signal(int sig) { kill(child_, sig); }

int VtSession::wait_exit(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline && pump(static_cast<int>(deadline - now_ms()))) {
  }
  for (;;) {
    int status = 0;
    pid_t r = waitpid(child_, &status, WNOHANG);
    if (r == child_) {
      ended_ = true;
      wait_status_ = status;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (now_ms() >= deadline) return -1;
    usleep(1000);
  }
}

VTermScreenCell VtSession::cell(int r, int c) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
  return cell;
}

std::u32string VtSession::row(int r) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) {
    uint32_t ch = cell(r, c).chars[0];
    s += ch == 0 ? U' ' : static_cast<char32_t>(ch);
  }
  return s;
}

std::string VtSession::row_ascii(int r) const {
  std::string s;
  for (char32_t ch : row(r)) s += ch < 0x80 ? static_cast<char>(ch) : '?';
  return s;
}

VTermPos VtSession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

std::string manual_line(int i) {
  std::ifstream in(MANUAL_PATH, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  for (int k = 0; k < i; ++k) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}
