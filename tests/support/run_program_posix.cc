/*
 * Starts child programs with their standard streams on pipes or /dev/null, and waits for them to
 * end or for a file to grow. spawn does the fork and exec both for run_program, which feeds input
 * and collects output in one poll loop before reaping, and for start_program, which hands the pipe
 * ends to its caller. A failed pipe or fork aborts the test; a failed setup or exec in the child
 * shows as exit status 126 or 127.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void give_up(const char* what) {
  std::perror(what);
  std::abort();
}

// Forks; the child puts in_fd, out_fd and err_fd (-1: keep) on 0, 1 and 2, enters dir and
// execs. Every other descriptor of the test is close-on-exec.
pid_t spawn(const std::vector<std::string>& argv, const std::string& dir, int in_fd, int out_fd,
            int err_fd, const std::function<void()>& in_child) {
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test
  // Built before the fork; the pointers borrow argv's strings, and execv needs the closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) give_up("fork");
  if (pid == 0) {
    // dup2 leaves close-on-exec off on the copies, so they survive the exec while the originals
    // close. _exit skips the exit handlers and unflushed stdio buffers inherited from the test.
    if (dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0) _exit(126);
    if (err_fd >= 0 && dup2(err_fd, STDERR_FILENO) < 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);  // the program starts as a shell starts it
    if (in_child) in_child();
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) give_up("pipe2");
}

int open_null() {
  int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) give_up("/dev/null");
  return fd;
}

// Appends what is ready on fd to *bytes; false once it is at its end.
bool drain(int fd, std::string* bytes) {
  char block[1 << 16];
  ssize_t got = read(fd, block, sizeof block);
  if (got > 0) {
    bytes->append(block, static_cast<size_t>(got));
    return true;
  }
  // An interrupted or not yet ready read keeps the stream open for another round; end of file or
  // another error ends it.
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool has_ended(pid_t pid) {
  siginfo_t info{};
  int waited;
  do waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  while (waited < 0 && errno == EINTR);
  // With WNOHANG, a child still running leaves si_pid at 0. An error other than EINTR, such as no
  // such child, counts as ended, so that a waiting loop stops.
  return waited < 0 || info.si_pid == pid;
}

bool wait_for_size(const std::string& path, size_t size, pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= size) return true;
    if ((pid != -1 && has_ended(pid)) || std::chrono::steady_clock::now() > end) return false;
    usleep(1000);
  }
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& input, const std::function<void()>& in_child) {
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  // As much input as the pipe holds is there before the program starts; the rest follows.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  while (sent < input.size()) {
    ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  pid_t pid = spawn(argv, dir, in[0], out[1], err[1], in_child);
  // The test's copies of the child's ends must go, or the reads below would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int input_fd = in[1];
  if (sent == input.size()) {
    close(input_fd);
    input_fd = -1;
  }

  RunResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3];
    nfds_t count = 0;
    // The set is rebuilt each round: an ended stream left in it would make poll return at once
    // every time.
    if (out_open) fds[count++] = {out[0], POLLIN, 0};
    if (err_open) fds[count++] = {err[0], POLLIN, 0};
    if (input_fd >= 0) fds[count++] = {input_fd, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !result.timed_out) {
      kill(pid, SIGKILL);
      result.timed_out = true;
    }
    // After the kill, each poll waits at most a second for what is still in the pipes.
    int ready = poll(fds, count, result.timed_out ? 1000 : static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (result.timed_out) break;  // killed, yet someone keeps the pipes open
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out[0]) {
        out_open = drain(out[0], &result.out);
      } else if (fds[i].fd == err[0]) {
        err_open = drain(err[0], &result.err);
      } else {
        // The pipe is non-blocking, so a partial write just advances sent. An error such as EPIPE,
        // from a program that stopped reading, drops the rest of the input.
        ssize_t n = write(input_fd, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) {
          close(input_fd);
          input_fd = -1;
        }
      }
    }
  }
  if (input_fd >= 0) close(input_fd);
  close(out[0]);
  close(err[0]);
  result.status = wait_for(pid);
  return result;
}

pid_t start_program(const std::vector<std::string>& argv, const std::string& dir, int* input_fd,
                    int* output_fd) {
  int null_fd = open_null();
  // Unless a pipe replaces the pair, the child's end is null_fd and the -1 is not used.
  int in[2] = {null_fd, -1}, out[2] = {-1, null_fd};
  if (input_fd != nullptr) make_pipe(in);
  if (output_fd != nullptr) make_pipe(out);
  pid_t pid = spawn(argv, dir, in[0], out[1], -1, {});
  if (input_fd != nullptr) {
    close(in[0]);
    *input_fd = in[1];
  }
  if (output_fd != nullptr) {
    close(out[1]);
    *output_fd = out[0];
  }
  close(null_fd);
  return pid;
}
