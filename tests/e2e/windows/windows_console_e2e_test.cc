// qordan.exe under Wine with its console on a pseudo-terminal: keys then come as console
// input events (read by _kbhit and _getch), and Ctrl-C and Ctrl-Break as console control
// events. Esc then Y aborts after the record in hand; Ctrl-C pressed while it converts is
// ignored and the conversion completes. qordan.exe is the only process on this console, as
// when Windows Explorer starts it: it ends asking for a key, and takes a dropped file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/scratch_dir.h"

namespace {

constexpr int kPatientMs = 120000;
constexpr const char kCloseQuestion[] = "Press any key to close this window.";

// The characters Wine's console drew, in order: its escape sequences (cursor moves stand for
// the blanks it skips) and every blank and line end left out, so that a text is found
// however it was drawn.
std::string drawn(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7e)) ++i;
      continue;
    }
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == ']') {
      while (i < out.size() && out[i] != '\a') ++i;
      continue;
    }
    if (c != ' ' && c != '\r' && c != '\n' && c != '\x1b') text += c;
  }
  return text;
}

class ConsoleRun {
 public:
  ConsoleRun(const ScratchDir& dir, const std::string& base) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      setenv("LANG", "C.UTF-8", 1);  // Wine's console writes UTF-8, and reads names so
      unsetenv("LC_ALL");
      if (base.empty()) {  // double-clicked: no argument
        execl(WINE_RUN, WINE_RUN, QORDAN_EXE, static_cast<char*>(nullptr));
      } else {
        execl(WINE_RUN, WINE_RUN, QORDAN_EXE, base.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
  }
  ~ConsoleRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  // Reads the output until done() holds; false once patience runs out or the output ends
  // (the program and Wine's console have gone).
  bool reading_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatientMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up || !pump(10)) return done();
    }
    return true;
  }
  // Reads until the output holds text.
  bool until(const std::string& text) {
    return reading_until([&] { return shows(text); });
  }
  bool shows(const std::string& text) const {
    return drawn(out_).find(drawn(text)) != std::string::npos;
  }
  void send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "the keys did not go out";
    }
  }
  // Reads to the end, answering the question before the window closes with a key; the exit
  // status, or -1.
  int status() {
    if (until(kCloseQuestion) && !ended_ && !answered_) {
      answered_ = true;
      send("x");
    }
    while (pump(1000)) {
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return drawn(out_); }
  // Whether qordan.exe is still running (not yet waited for).
  bool running() { return !ended_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  bool pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    int ready = poll(&p, 1, ms);
    if (ready == 0) return true;  // nothing yet
    char block[4096];
    ssize_t got = read(master_, block, sizeof block);
    if (got <= 0) return false;  // EIO once the program and Wine's console have gone
    out_.append(block, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  bool answered_ = false;
  std::string out_;
};

// A FIFO that qordan.exe reads, fed by the test without blocking, so that the test
// goes on reading the console meanwhile (Wine's console waits for its output to be read).
class FifoFeed {
 public:
  FifoFeed(std::string path, std::string data) : path_(std::move(path)), data_(std::move(data)) {}
  ~FifoFeed() { end(); }
  // Opened before qordan.exe starts, for reading and writing, so that the FIFO has a writer
  // from the first: Wine opens it without waiting for one, and a read that found the FIFO
  // empty with no writer would be the end of the data.
  bool open() {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
  }
  // Writes up to the byte `until` of the data, as much as the FIFO takes now.
  void feed(size_t until) {
    until = std::min(until, data_.size());
    while (fd_ >= 0 && sent_ < until) {
      const ssize_t n = write(fd_, data_.data() + sent_, until - sent_);
      if (n <= 0) return;  // full for now (EAGAIN)
      sent_ += static_cast<size_t>(n);
    }
  }
  size_t sent() const { return sent_; }
  bool all_sent() const { return sent_ == data_.size(); }
  void end() {  // the end of the data
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  std::string data_;
  int fd_ = -1;
  size_t sent_ = 0;
};

// big.hdr, and big.dta a FIFO that the test feeds with the records, which it returns: the
// conversion then waits where the test wants it, however fast it converts.
constexpr int kRecords = 200000;
constexpr size_t kFirstPart = 1000 * 11;
constexpr size_t kHeldBack = 100000 * 11;  // sent only once the question has been answered

std::string fifo_database(const ScratchDir& dir) {
  dir.write("big.hdr", "FileExpress\r\n1 fields\r\nBig\r\nName\r\nName\r\n10,1,1,0,N\r\n");
  if (mkfifo(dir.path("big.dta").c_str(), 0600) != 0) ADD_FAILURE() << "no FIFO";
  std::string data;
  data.reserve(kRecords * 11);
  for (int i = 0; i < kRecords; ++i) data += std::to_string(1000000000 + i) + "\r";
  return data;
}

// The first records sent, and on file while the conversion waits for more.
::testing::AssertionResult waits_with_first_records(ConsoleRun& run, FifoFeed& fifo,
                                                    const ScratchDir& dir) {
  fifo.feed(kFirstPart);
  const auto on_file = [&] { return dir.read("BIG.DBF").size() == 32 + 32 + 1 + kFirstPart + 1; };
  if (!run.reading_until(on_file)) {
    return ::testing::AssertionFailure() << "the first records never reached the table\n"
                                         << run.out();
  }
  return ::testing::AssertionSuccess();
}

// Esc is read between records: the data moves (some records every 10 ms, the last kHeldBack
// bytes kept) until the question is drawn.
::testing::AssertionResult asked_about_abort(ConsoleRun& run, FifoFeed& fifo,
                                             const std::string& data) {
  auto last_feed = std::chrono::steady_clock::now();
  const auto asked = [&] {
    if (run.shows("Abort conversion (Y/N)?")) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_feed >= std::chrono::milliseconds(10)) {
      fifo.feed(std::min(fifo.sent() + 100 * 11, data.size() - kHeldBack));
      last_feed = now;
    }
    return false;
  };
  if (run.reading_until(asked)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no question\n" << run.out().substr(0, 2000);
}

// The Ctrl-Cs come while the conversion waits with its first records on file. An Esc follows
// them, and the console takes its input in order: the control events have gone out before
// the Esc is there to read, so "Abort conversion (Y/N)?" is drawn after them, by a program
// they have not ended. No, then the rest of the data: a program that Ctrl-C had ended is gone
// by then.
TEST(WindowsConsole, CtrlCWhileConvertingIsIgnored) {
  ScratchDir dir;
  const std::string data = fifo_database(dir);
  FifoFeed fifo(dir.path("big.dta"), data);
  ASSERT_TRUE(fifo.open());
  ConsoleRun run(dir, "big");
  ASSERT_TRUE(waits_with_first_records(run, fifo, dir));

  run.send("\x03\x03\x03\x1b");
  ASSERT_TRUE(asked_about_abort(run, fifo, data)) << "after Ctrl-C and Esc";
  run.send("n");
  const auto rest_sent = [&] {
    fifo.feed(data.size());
    return fifo.all_sent();
  };
  EXPECT_TRUE(run.reading_until(rest_sent)) << "the rest of the data did not go\n"
                                            << run.out().substr(0, 2000);
  fifo.end();
  EXPECT_TRUE(run.until("Conversion successfully completed.")) << run.out().substr(0, 2000);
  EXPECT_EQ(run.status(), 0);
  const std::string table = dir.read("BIG.DBF");
  ASSERT_GE(table.size(), 8u);
  EXPECT_EQ(table.substr(4, 4), std::string("\x40\x0d\x03\x00", 4));  // 200,000 records
}

// Esc while the conversion waits with its first records on file, then Y: it ends there, the
// records appended before the question kept.
TEST(WindowsConsole, EscThenYFromTheConsoleAborts) {
  ScratchDir dir;
  const std::string data = fifo_database(dir);
  FifoFeed fifo(dir.path("big.dta"), data);
  ASSERT_TRUE(fifo.open());
  ConsoleRun run(dir, "big");
  ASSERT_TRUE(waits_with_first_records(run, fifo, dir));

  run.send("\x1b");
  ASSERT_TRUE(asked_about_abort(run, fifo, data));
  run.send("y");
  EXPECT_TRUE(run.until("Conversion aborted.")) << run.out().substr(0, 2000);
  EXPECT_EQ(run.status(), 2);
  fifo.end();
  const std::string table = dir.read("BIG.DBF");
  ASSERT_GE(table.size(), 8u);
  const size_t count = static_cast<unsigned char>(table[4]) |
                       static_cast<unsigned char>(table[5]) << 8 |
                       static_cast<unsigned char>(table[6]) << 16;
  EXPECT_GE(count * 11, kFirstPart);
  EXPECT_LE(count * 11, fifo.sent());
  EXPECT_EQ(table.size(), 32 + 32 + 1 + count * 11 + 1);
}

// A name beyond the console's code page shows as it is in the messages that name it.
TEST(WindowsConsole, ANameOutsideTheCodePageShowsAsItIs) {
  ScratchDir dir;
  dir.write("\u03A9mega.hdr", "FileExpress\r\n1 fields\r\nNames\r\nName\r\nName\r\n10,1,1,0,N\r\n");
  dir.write("\u03A9mega.dta", "1234567890\r");
  ConsoleRun run(dir, "\u03A9mega");
  EXPECT_TRUE(run.until("Loading \u03A9mega.hdr")) << run.out();
  EXPECT_TRUE(run.until("Converting \u03A9mega.dta")) << run.out();
  EXPECT_TRUE(run.until("Conversion successfully completed.")) << run.out();
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(dir.read("\u03A9MEGA.DBF").size(), 32u + 32u + 1u + 11u + 1u);
}

// Dropped on qordan.exe in Explorer, a .hdr comes as its full path with the extension, here
// longer than a base name may be: the database is converted in its folder, and the window
// stays, asking for a key, until one comes.
TEST(WindowsConsole, ADroppedDatabaseIsConvertedAndTheWindowWaitsForAKey) {
  ScratchDir dir;
  const std::string folder = "My Data/Kundenlisten K\u00f6ln/Mitglieder und F\u00f6rderer seit 1989";
  std::filesystem::create_directories(dir.path(folder));
  dir.write(folder + "/members.hdr",
            "FileExpress\r\n1 fields\r\nMembers\r\nName\r\nName\r\n10,1,1,0,N\r\n");
  dir.write(folder + "/members.dta", "1234567890\r");
  std::string dropped = "Z:" + dir.path(folder + "/members.hdr");  // Wine's drive of /
  std::replace(dropped.begin(), dropped.end(), '/', '\\');
  ASSERT_GT(dropped.size(), 80u);
  ConsoleRun run(dir, dropped);
  EXPECT_TRUE(run.until("Loading members.hdr")) << run.out();
  EXPECT_TRUE(run.until("Conversion successfully completed.")) << run.out();
  ASSERT_TRUE(run.until(kCloseQuestion)) << run.out();
  EXPECT_TRUE(run.running()) << "the window closed without a key";
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(dir.read(folder + "/MEMBERS.DBF").size(), 32u + 32u + 1u + 11u + 1u);
}

// Double-clicked, without a database: the usage lines stay until a key.
TEST(WindowsConsole, DoubleClickedItShowsTheUsageUntilAKey) {
  ScratchDir dir;
  ConsoleRun run(dir, "");
  EXPECT_TRUE(run.until("ERROR: No filename specified.")) << run.out();
  ASSERT_TRUE(run.until(kCloseQuestion)) << run.out();
  EXPECT_TRUE(run.running()) << "the window closed without a key";
  EXPECT_EQ(run.status(), 255);
}

}  // namespace
