// qordan on a terminal (a pseudo-terminal here): keys unechoed and one at a time during the
// conversion, the terminal's mode back as it was on every way out, and a counter that runs
// without every count being written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter/record_converter.h"
#include "tests/e2e/converter/run_qordan.h"

namespace {

// How long a wait for what must come may last before it counts as never: a bound against a
// hang, far beyond what a loaded machine takes.
constexpr int kPatientMs = 60000;

class OnATerminal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
    stop_feeder();
  }

  void write_database(int records) {
    dir_.write("big.hdr", "FE\n1 field\nC\nName\nx\n10,1,1,0,N\n");
    std::string data;
    for (int i = 0; i < records; ++i) data += "0123456789\r";
    dir_.write("big.dta", data);
  }

  // A database whose data never ends: big.dta is a FIFO that a child process keeps filling
  // until qordan goes away, so the conversion runs for as long as the test needs to act,
  // however fast the machine converts. Each start gets a feeder of its own.
  void write_endless_database() {
    dir_.write("big.hdr", "FE\n1 field\nC\nName\nx\n10,1,1,0,N\n");
    ASSERT_EQ(mkfifo((dir_.dir + "/big.dta").c_str(), 0600), 0);
    endless_ = true;
  }

  void start_feeder() {
    stop_feeder();
    std::string fifo = dir_.dir + "/big.dta";
    feeder_ = fork();
    if (feeder_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      int fd = open(fifo.c_str(), O_WRONLY);
      std::string block;
      for (int i = 0; i < 400; ++i) block += "0123456789\r";
      while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
      }
      _exit(0);
    }
  }

  void stop_feeder() {
    if (feeder_ <= 0) return;
    kill(feeder_, SIGKILL);
    waitpid(feeder_, nullptr, 0);
    feeder_ = -1;
  }

  // In a child process: qordan in the scratch folder on the terminal, as a shell starts it
  // (all three standard streams on the terminal unless `error` names another descriptor for
  // standard error; SIGPIPE at its default, not the test's ignored one). Never returns.
  [[noreturn]] void run_qordan_here(const std::string& base, int error = -1) {
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(error >= 0 ? error : slave_, STDERR_FILENO);
    if (chdir(dir_.dir.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execl(QORDAN_PATH, QORDAN_PATH, base.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // Starts qordan with the terminal as its standard input, output and controlling terminal.
  pid_t start(const std::string& base) {
    if (endless_) start_feeder();
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      run_qordan_here(base);
    }
    return pid;
  }

  // Starts qordan as a background job on the terminal: in a process group of its own, not
  // the terminal's foreground group. The process returned ends with qordan's exit status, or
  // with 99 when qordan was stopped, as a background job that touches the terminal is.
  pid_t start_in_background(const std::string& base) {
    if (endless_) start_feeder();
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        run_qordan_here(base);
      }
      setpgid(job, job);
      int status = 0;
      waitpid(job, &status, WUNTRACED);
      if (WIFSTOPPED(status)) {
        kill(job, SIGKILL);
        _exit(99);
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
    }
    return pid;
  }

  // Starts qordan as a shell starts a job: in a process group of its own that is the
  // terminal's foreground group, under a session leader that waits for it (so a stop is a
  // stop, not ignored as in an orphaned group). The process returned ends with qordan's exit
  // status, or 128 + the signal that ended it; *job is qordan's own process.
  pid_t start_as_job(const std::string& base, pid_t* job) {
    if (endless_) start_feeder();
    int report[2];
    if (pipe(report) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      pid_t child = fork();
      if (child == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave_, getpid());
        signal(SIGTTOU, SIG_DFL);
        run_qordan_here(base);
      }
      if (write(report[1], &child, sizeof child) != sizeof child) _exit(125);
      int status = 0;
      waitpid(child, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(report[1]);
    if (read(report[0], job, sizeof *job) != sizeof *job) *job = -1;
    close(report[0]);
    return pid;
  }

  // The state letter of a process from /proc: 'T' when stopped.
  static char process_state(pid_t pid) {
    std::string stat;
    if (FILE* file = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
      char block[512];
      size_t got = fread(block, 1, sizeof block, file);
      stat.assign(block, got);
      fclose(file);
    }
    size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
  }

  // Waits (a minute at most) until the terminal's ICANON and ECHO bits are `bits`.
  bool wait_for_lflag(tcflag_t bits) {
    struct termios now;
    for (int i = 0; i < 6000; ++i) {
      if (tcgetattr(slave_, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == bits) return true;
      usleep(10000);
    }
    return false;
  }

  // Reads what the terminal shows until `text` has appeared or the program has ended, or
  // (with a limit) limit_ms have passed.
  bool read_until(const std::string& text, pid_t pid, int limit_ms = -1) {
    for (int waited_ms = 0;; waited_ms += 100) {
      if (screen_.find(text) != std::string::npos) return true;
      if (limit_ms >= 0 && waited_ms >= limit_ms) return false;
      struct pollfd output = {master_, POLLIN, 0};
      if (poll(&output, 1, 100) > 0) {
        char block[4096];
        ssize_t got = read(master_, block, sizeof block);
        if (got > 0) screen_.append(block, static_cast<size_t>(got));
        if (got <= 0) return false;
      } else if (has_ended(pid)) {
        return screen_.find(text) != std::string::npos;
      }
    }
  }

  void expect_mode_restored() {
    struct termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before_.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
  }

  // Opens the FIFO `name` for writing once qordan has opened it for reading (a minute at
  // most): -1 when it never did.
  int open_fifo_for_writing(const std::string& name) {
    for (int i = 0; i < 6000; ++i) {
      int fd = open(dir_.path(name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0 || errno != ENXIO) return fd;
      usleep(10000);
    }
    return -1;
  }

  // The record count in the header of the table `name`, or -1.
  int records_in(const std::string& name) const {
    const std::string table = dir_.read(name);
    if (table.size() < 8) return -1;
    return static_cast<unsigned char>(table[4]) | static_cast<unsigned char>(table[5]) << 8;
  }

  ScratchDir dir_;
  int master_ = -1, slave_ = -1;
  struct termios before_;
  std::string screen_;
  bool endless_ = false;
  pid_t feeder_ = -1;
};

TEST_F(OnATerminal, EscThenYAbortsAndTheModeIsRestored) {
  write_endless_database();
  pid_t pid = start("big");
  ASSERT_TRUE(read_until("\rRecord ", pid));
  struct termios during;
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  ASSERT_TRUE(read_until("(Y/N)? ", pid));
  ASSERT_EQ(write(master_, "y", 1), 1);
  ASSERT_TRUE(read_until("Conversion aborted.", pid));
  EXPECT_EQ(wait_for(pid), 2);
  expect_mode_restored();
  EXPECT_EQ(screen_.find("y"), std::string::npos);  // not echoed
}

TEST_F(OnATerminal, EverySignalThatEndsItRestoresTheModeFirst) {
  write_endless_database();
  // SIGSEGV and the other faults are left out: a sanitizer build handles them itself. SIGXFSZ
  // is ignored: a file size limit is a write error (tests/reliability/full_disk_test.cc).
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                            SIGVTALRM, SIGPROF, SIGABRT, SIGSYS, SIGRTMIN}) {
    SCOPED_TRACE(strsignal(signal_number));
    screen_.clear();
    pid_t pid = start("big");
    // The count may still be the last run's, unread until now: wait for this run's mode.
    ASSERT_TRUE(read_until("\rRecord ", pid));
    ASSERT_TRUE(wait_for_lflag(0));
    kill(pid, signal_number);
    EXPECT_EQ(wait_for(pid), 128 + signal_number);  // ended by that signal
    expect_mode_restored();
  }
}

TEST_F(OnATerminal, StoppedWithCtrlZTheTerminalIsUsableAndContinuedTheKeysModeIsBack) {
  write_endless_database();
  pid_t job = 0;
  pid_t session = start_as_job("big", &job);
  // A job left stopped by a failed check would hold its session up for good.
  struct KillOnFailure {
    pid_t job;
    ~KillOnFailure() {
      if (job > 0) kill(job, SIGKILL);
    }
  } guard{job};
  ASSERT_TRUE(read_until("\rRecord ", session));
  ASSERT_TRUE(wait_for_lflag(0));
  kill(job, SIGTSTP);
  // Stopped, with the terminal's own mode while it is; no shell has put it back.
  ASSERT_TRUE(wait_for_lflag(before_.c_lflag & (ICANON | ECHO)));
  for (int i = 0; i < 6000 && process_state(job) != 'T'; ++i) usleep(10000);
  EXPECT_EQ(process_state(job), 'T');
  expect_mode_restored();
  kill(job, SIGCONT);
  ASSERT_TRUE(wait_for_lflag(0));
  ASSERT_EQ(write(master_, "\x1bY", 2), 2);
  ASSERT_TRUE(read_until("Conversion aborted.", session));
  EXPECT_EQ(wait_for(session), 2);
  guard.job = 0;
  expect_mode_restored();
}

TEST_F(OnATerminal, AfterAStopTheKeysModeIsTakenAgain) {
  write_endless_database();
  pid_t pid = start("big");
  ASSERT_TRUE(read_until("\rRecord ", pid));
  kill(pid, SIGSTOP);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED), 0);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);  // as a shell does when a job stops
  kill(pid, SIGCONT);
  struct termios during = before_;
  for (int i = 0; i < 6000 && (during.c_lflag & ICANON) != 0; ++i) {  // a minute at least
    usleep(10000);
    ASSERT_EQ(tcgetattr(slave_, &during), 0);
  }
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  ASSERT_EQ(write(master_, "\x1bY", 2), 2);
  ASSERT_TRUE(read_until("Conversion aborted.", pid));
  EXPECT_EQ(wait_for(pid), 2);
  expect_mode_restored();
}

TEST_F(OnATerminal, AsABackgroundJobItLeavesTheTerminalAlone) {
  write_database(20000);
  // A whole line typed on the terminal: keys for the shell, not for a background job.
  ASSERT_EQ(write(master_, "\x1by\n", 3), 3);
  pid_t pid = start_in_background("big");
  ASSERT_TRUE(read_until("Conversion successfully completed.", pid));
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(screen_.find("Abort"), std::string::npos);
  struct termios after;
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
}

// On the terminal, with standard error a pipe whose reader has gone (a log reader that quit):
// the field's warning cannot be written, and the conversion goes on to the whole table rather
// than ending by SIGPIPE with the old table already replaced.
TEST_F(OnATerminal, AStandardErrorWhoseReaderHasGoneEndsNothing) {
  dir_.write("wide.hdr", "FE\n1 field\nC\nNotes\nx\n256,1,1,0,N\n");
  std::string data;
  for (int i = 0; i < 1000; ++i) data += std::string(256, 'n') + "\r";
  dir_.write("wide.dta", data);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  close(err[0]);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    run_qordan_here("wide", err[1]);
  }
  close(err[1]);
  ASSERT_TRUE(read_until("Conversion successfully completed.", pid));
  EXPECT_EQ(wait_for(pid), 0);
  expect_mode_restored();
  EXPECT_EQ(dir_.read("WIDE.DBF").size(), 65u + 1000u * 257u + 1u);
}

TEST_F(OnATerminal, CounterRunsWithoutEveryCountAndEndsExact) {
  const int records = 200000;
  write_database(records);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = start("big");
  ASSERT_TRUE(read_until("Conversion successfully completed.", pid));
  EXPECT_EQ(wait_for(pid), 0);
  const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  expect_mode_restored();
  // Counts shown rise from 0 to the exact last, and are far fewer than the records.
  size_t shown = 0;
  long previous = -1;
  for (size_t at = screen_.find("\rRecord "); at != std::string::npos;
       at = screen_.find("\rRecord ", at + 1)) {
    long count = std::stol(screen_.substr(at + 8));
    EXPECT_GT(count, previous);
    previous = count;
    ++shown;
  }
  EXPECT_EQ(previous, records);
  // One count a kPaceMs at most while it ran (however long a busy machine made that), then
  // the last; the run lies within the time the test waited for it.
  EXPECT_LE(shown, static_cast<size_t>(took_ms) / kPaceMs + 2) << took_ms << " ms";
  EXPECT_LT(shown, static_cast<size_t>(records));
  EXPECT_NE(screen_.find("\rRecord 0"), std::string::npos);
}

// The data stalls: five records, then the program that writes them pauses without closing.
// The counter shows the five while qordan waits, and Esc is answered then, not when data
// moves again (here never).
TEST_F(OnATerminal, InputThatStallsShowsTheRecordsSoFarAndAnswersEscAtOnce) {
  dir_.write("big.hdr", "FE\n1 field\nC\nName\nx\n10,1,1,0,N\n");
  ASSERT_EQ(mkfifo(dir_.path("big.dta").c_str(), 0600), 0);
  pid_t pid = start("big");
  const int data = open_fifo_for_writing("big.dta");
  ASSERT_GE(data, 0);
  const std::string five = "0123456789\r0123456789\r0123456789\r0123456789\r0123456789\r";
  ASSERT_EQ(write(data, five.data(), five.size()), static_cast<ssize_t>(five.size()));
  EXPECT_TRUE(read_until("\rRecord 5", pid, kPatientMs)) << screen_;
  ASSERT_TRUE(wait_for_lflag(0));
  ASSERT_EQ(write(master_, "\x1b", 1), 1);
  if (!read_until("(Y/N)? ", pid, kPatientMs)) {
    close(data);
    kill(pid, SIGKILL);
    wait_for(pid);
    FAIL() << "Esc not answered while the data stalls:" << screen_;
  }
  ASSERT_EQ(write(master_, "y", 1), 1);
  ASSERT_TRUE(read_until("Conversion aborted.", pid));
  close(data);
  EXPECT_EQ(wait_for(pid), 2);
  expect_mode_restored();
  EXPECT_EQ(records_in("BIG.DBF"), 5);
}

// A .hdr or .dta that is a FIFO no program writes yet: qordan waits in its open, and what it
// wrote before ("Loading ...") is on the terminal meanwhile.
TEST_F(OnATerminal, WhileAnOpenWaitsWhatWasWrittenIsOnTheTerminal) {
  const std::string header = "FE\n1 field\nC\nName\nx\n10,1,1,0,N\n";
  const std::string records = "0123456789\r0123456789\r0123456789\r";
  for (const char* fifo : {"big.hdr", "big.dta"}) {
    SCOPED_TRACE(fifo);
    screen_.clear();
    for (const char* name : {"big.hdr", "big.dta", "BIG.DBF", "BIG.cpg"}) {
      unlink(dir_.path(name).c_str());
    }
    const bool header_waits = std::string(fifo) == "big.hdr";
    if (header_waits) dir_.write("big.dta", records);
    if (!header_waits) dir_.write("big.hdr", header);
    ASSERT_EQ(mkfifo(dir_.path(fifo).c_str(), 0600), 0);
    pid_t pid = start("big");
    EXPECT_TRUE(read_until("Loading big.hdr", pid, kPatientMs)) << screen_;
    const int writer = open_fifo_for_writing(fifo);
    ASSERT_GE(writer, 0);
    const std::string& bytes = header_waits ? header : records;
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(writer);
    ASSERT_TRUE(read_until("Conversion successfully completed.", pid));
    EXPECT_EQ(wait_for(pid), 0);
    EXPECT_EQ(records_in("BIG.DBF"), 3);
  }
}

}  // namespace
