// qordan with standard streams that are closed or cannot be written, and with headers that
// are far larger than any header can be: no file lands on a standard stream, a lost outcome
// line is a failed run, and input is refused before it is read whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/converter/run_qordan.h"

namespace {

constexpr const char* kHeader = "FE\n1 field\nC\nName\nx\n10,1,1,0,N\n";

// Records r000000001.. of one 10-byte field, each with its extra byte.
std::vector<std::string> numbered_records(int count) {
  std::vector<std::string> records;
  for (int i = 1; i <= count; ++i) {
    char record[16];
    snprintf(record, sizeof record, "r%09d", i);
    records.push_back(record);
  }
  return records;
}

std::string data_file(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r + "\r";
  return bytes;
}

struct ShellRun {
  int status;       // exit status, or 128 + the signal that ended it
  std::string err;  // standard error
};

class Streams : public testing::Test {
 protected:
  // Runs `redirections`-adorned qordan on `base` through /bin/sh in the test's directory.
  ShellRun shell(const std::string& base, const std::string& redirections) {
    const std::string command = "cd '" + dir_.dir + "' && exec '" + QORDAN_PATH + "' " + base +
                                " " + redirections + " 2>err.txt";
    before_ = today();
    int status = system(command.c_str());
    after_ = today();
    ShellRun run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ""};
    run.err = dir_.read("err.txt");
    return run;
  }
  std::string table(const std::string& name) {
    return with_date(dir_.read(name), before_, after_, today());
  }
  std::string expected_table(const std::vector<std::string>& records) {
    return dbf_bytes({{"NAME", 'C', 10, 0}}, records, today());
  }

  ScratchDir dir_;
  std::string before_, after_;
};

TEST_F(Streams, ClosedStandardStreamsGetNoFile) {
  // Enough records that a data file on descriptor 0 would lose bytes to the key poll.
  const std::vector<std::string> records = numbered_records(50000);
  dir_.write("db.hdr", kHeader);
  dir_.write("db.dta", data_file(records));
  const struct {
    const char* what;
    const char* redirections;
  } cases[] = {
      {"standard input closed", "<&- >out.txt"},
      {"standard input and output closed", "<&- >&-"},
      {"standard output closed", ">&- </dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShellRun run = shell("db", c.redirections);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(table("DB.DBF") == expected_table(records));
  }
  const std::string out = dir_.read("out.txt");
  const std::string end = "\rRecord 50000\nConversion successfully completed.\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(Streams, StandardOutputThatCannotBeWrittenFailsTheRun) {
  const std::vector<std::string> records = numbered_records(3);
  dir_.write("db.hdr", kHeader);
  dir_.write("db.dta", data_file(records));
  ShellRun run = shell("db", ">/dev/full </dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qordan: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(table("DB.DBF"), expected_table(records));  // as the run left it
}

TEST_F(Streams, AReaderThatStopsReadingFailsTheRunAfterTheWholeTable) {
  // As a shell runs `qordan db | head -c 100`: far more counts than the pipe holds, so that
  // writes go on after the reader has gone, mid-conversion. With SIGPIPE at its default, as a
  // shell leaves it, and ignored, as another program may start qordan.
  const std::vector<std::string> records = numbered_records(200000);
  dir_.write("db.hdr", kHeader);
  dir_.write("db.dta", data_file(records));
  const std::string command = "{ '" + std::string(QORDAN_PATH) +
                              "' db </dev/null 2>err.txt; echo $? >status.txt; }"
                              " | head -c 100 >/dev/null";
  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    SCOPED_TRACE(disposition == SIG_DFL ? "SIGPIPE at its default" : "SIGPIPE ignored");
    before_ = today();
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, disposition);
      if (chdir(dir_.dir.c_str()) != 0) _exit(126);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_EQ(wait_for(pid), 0);
    after_ = today();
    EXPECT_EQ(dir_.read("status.txt"), "1\n");
    EXPECT_EQ(dir_.read("err.txt"), "qordan: cannot write to standard output: Broken pipe\n");
    EXPECT_TRUE(table("DB.DBF") == expected_table(records));
  }
}

constexpr const char* kTooLong =
    "\n.hdr file is longer than 1048576 bytes.\nError during fe .hdr load."
    "\nError occurred during conversion.\n";

TEST_F(Streams, AHugeHeaderIsRefusedUnderAMemoryLimit) {
  // 200 MB: a real header, then bytes without end of line.
  dir_.write("huge.hdr", kHeader);
  ASSERT_EQ(truncate(dir_.path("huge.hdr").c_str(), 200L << 20), 0);
  dir_.write("huge.dta", data_file(numbered_records(1)));
  // A sanitizer's shadow memory does not fit such a limit: the program must start under it.
  const std::string limit = "ulimit -v 400000 && ";
  const std::string probe = limit + "'" + QORDAN_PATH + "' >/dev/null 2>&1; test $? -eq 255";
  if (system(probe.c_str()) != 0) GTEST_SKIP() << "qordan does not start under ulimit -v";
  const std::string command = "cd '" + dir_.dir + "' && " + limit + "'" + QORDAN_PATH +
                              "' huge </dev/null >out.txt 2>err.txt";
  int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir_.read("out.txt"), std::string(kBanner) + "\nLoading huge.hdr" + kTooLong);
  EXPECT_EQ(dir_.read("err.txt"), "");
}

TEST_F(Streams, AHeaderWithoutEndIsRefused) {
  ASSERT_EQ(symlink("/dev/zero", dir_.path("zero.hdr").c_str()), 0);
  dir_.write("zero.dta", data_file(numbered_records(1)));
  RunResult result = run_qordan(dir_.dir, {"zero"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, std::string(kBanner) + "\nLoading zero.hdr" + kTooLong);
  EXPECT_FALSE(dir_.exists("ZERO.DBF"));
}

}  // namespace
