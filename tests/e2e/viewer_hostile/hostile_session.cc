#include "tests/e2e/viewer_hostile/hostile_session.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

HostileTerminal::HostileTerminal(int rows, int cols, const std::string& dir)
    : VtTerminal({"TERM=xterm-256color", "LANG=C.UTF-8"}, rows, cols, dir) {}

size_t HostileTerminal::send_without_reading() {
  size_t sent = 0;
  while (!to_send_.empty()) {
    ssize_t w = write(master_, to_send_.data(), to_send_.size());
    if (w <= 0) break;
    to_send_.erase(0, static_cast<size_t>(w));
    sent += static_cast<size_t>(w);
  }
  // What the write did not accept is dropped, so a later send() cannot deliver it.
  to_send_.clear();
  // A mark seen before these keys must not make idle() return true for them.
  idle_last_ = false;
  return sent;
}

// Whether the program sleeps in a system call that waits for input (its key wait), as /proc
// shows it; a kernel that does not say is taken as saying yes. The key wait lets signals in
// (a window change among them), so a program asleep there has none waiting to be handled.
bool HostileTerminal::asleep_waiting_for_input() const {
  const std::string proc = "/proc/" + std::to_string(pid());
  std::ifstream syscall_file(proc + "/syscall");
  if (!syscall_file) return true;
  long number = -1;
  if (!(syscall_file >> number)) return false;  // "running"
  const bool waits = number == SYS_read || number == SYS_ppoll || number == SYS_pselect6
#ifdef SYS_poll
                     || number == SYS_poll
#endif
#ifdef SYS_select
                     || number == SYS_select
#endif
      ;
  if (!waits) return false;
  std::ifstream stat_file(proc + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

bool HostileTerminal::idle(int quiet_ms, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  send();
  while (now_ms() < deadline) {
    if (!pump(quiet_ms)) {
      // The mark came last and nothing follows; the program is asleep in its key wait, so it
      // is not merely slow to go on (a busy machine may hold it back for longer than quiet_ms).
      if (idle_last_ && asleep_waiting_for_input() && !pump(0)) return true;
      if (reaped()) return false;
    }
  }
  return false;
}

void HostileTerminal::hang_up() {
  close(master_);
  master_ = -1;
}

long HostileTerminal::cpu_ticks() const {
  std::ifstream in("/proc/" + std::to_string(pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may itself hold spaces or parentheses, so fields are counted from the last
  // ')': skipping 11 from field 3 leaves 14 and 15.
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

bool HostileTerminal::wrote_and_went_quiet(int quiet_ms, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  if (!pump(timeout_ms)) return false;
  while (pump(quiet_ms) || !asleep_waiting_for_input()) {
    if (now_ms() >= deadline) return false;
  }
  return true;
}

bool HostileTerminal::blocked_writing(int timeout_ms) const {
  const std::string proc = "/proc/" + std::to_string(pid());
  long long deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    std::ifstream syscall_file(proc + "/syscall");
    long number = -1;
    // A process on a CPU reads as "running" here, so the parse fails and the loop tries again.
    if (syscall_file >> number && number == SYS_write) {
      std::ifstream stat_file(proc + "/stat");
      std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
      size_t paren = stat.rfind(')');
      if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S') {
        return true;
      }
    }
    usleep(1000);
  }
  return false;
}

bool HostileTerminal::modes_now(termios* t) const {
  return master_ >= 0 && tcgetattr(master_, t) == 0;
}
