// Crashes: qordan is killed with SIGKILL at random points of a large conversion. Whatever
// the moment, the table it leaves opens in the engine and in python3-dbfread, its header
// count equals the records d3open keeps, and every counted record equals its source record.
// dbfread also reads each table as the kill left it, before the engine's repair: it ignores
// the count and reads up to the first end-of-file byte, and must find only whole records,
// each equal to its source, at least as many as the count.
//
// The data comes through a FIFO that the test writes and never closes, so the conversion
// cannot end before its kill however the machine schedules the two: each kill comes once
// the table holds a drawn number of bytes, and every run is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/dbf_format.h"
#include "tests/reliability/support.h"

namespace {

constexpr int kRecords = 60000;  // 3.9 MB: many rounds of up to 1 MiB to kill in
constexpr int kKills = 24;
constexpr int kHeaderLength = dbf_header_length(4);
constexpr int kRecordLength = 65;
constexpr uint32_t kSeed = 20261220;

int64_t size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Feeds `data` into the FIFO fifo (held open for reading and writing, without blocking) until
// the table holds at least `wanted` bytes: "" then, else why not. The FIFO stays open, so the
// conversion waits for more data rather than ending.
std::string feed_until(int fifo, const std::string& data, const std::string& table,
                       int64_t wanted, pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
  size_t sent = 0;
  while (size_of(table) < wanted) {
    if (has_ended(pid)) return "qordan ended before the table held " + std::to_string(wanted) +
                               " bytes (it held " + std::to_string(size_of(table)) + ")";
    if (std::chrono::steady_clock::now() > give_up) {
      return "the table never held " + std::to_string(wanted) + " bytes (a hang)";
    }
    if (sent == data.size()) {  // all of it sent: qordan's to convert
      usleep(20);
      continue;
    }
    const ssize_t n = write(fifo, data.data() + sent, data.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return "writing the FIFO failed";
    } else {  // full: until qordan has read some (the table is looked at again meanwhile)
      struct pollfd room = {fifo, POLLOUT, 0};
      poll(&room, 1, 1);
    }
  }
  return "";
}

TEST(Crash, SigkillAtRandomPointsLosesNoCountedRecord) {
  ScratchDir scratch;
  const Source source = make_source(kRecords, 11);
  write_source(scratch.dir, "source", source);
  const std::string data = source.dta();
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> target_record(0, kRecords - 1);
  std::uniform_int_distribution<int> extra_microseconds(0, 1000);

  std::vector<DbfreadCase> cases;
  std::vector<int32_t> kept_counts;
  for (int run = 1; run <= kKills; ++run) {
    const std::string dir = scratch.path("kill" + std::to_string(run));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(symlink("../source.hdr", (dir + "/cust.hdr").c_str()), 0);
    const std::string fifo_path = dir + "/cust.dta";
    ASSERT_EQ(mkfifo(fifo_path.c_str(), 0644), 0);
    // Open for reading and writing: no wait for qordan to open it, and no end of the data.
    const int fifo = open(fifo_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    fcntl(fifo, F_SETPIPE_SZ, 1 << 20);  // fewer, larger writes where the system allows
    const std::string table = dir + "/CUST.DBF";
    // The moment: once the table holds its header and a drawn number of records, plus a
    // drawn pause, so that kills land in every step of an append.
    const int64_t wanted = kHeaderLength + 1 + int64_t{target_record(random)} * kRecordLength;
    const int pause = extra_microseconds(random);
    pid_t pid = start_program({QORDAN_PATH, "cust"}, dir);
    const std::string fed = feed_until(fifo, data, table, wanted, pid);
    if (fed.empty()) usleep(static_cast<useconds_t>(pause));
    kill(pid, SIGKILL);  // not reaped yet: it reaches qordan, ended or not
    const int status = wait_for(pid);
    close(fifo);
    ASSERT_EQ(fed, "") << "run " << run;
    ASSERT_EQ(status, 128 + SIGKILL) << "run " << run;

    // As the kill left it: the engine's open repairs the table in place.
    const std::string left = dir + "/LEFT.DBF";
    spit(left, slurp(table));
    cases.push_back({left, scratch.path("source.dta"), header_count(left), true});
    int32_t kept = -1;
    std::string wrong = check_with_engine(table, source, &kept);
    ASSERT_EQ(wrong, "") << "killed after " << size_of(table) << " bytes";
    kept_counts.push_back(kept);
    cases.push_back({table, scratch.path("source.dta"), kept});
  }
  EXPECT_EQ(check_with_dbfread(cases, 64), "");

  std::string counts;
  for (int32_t kept : kept_counts) counts += " " + std::to_string(kept);
  std::printf("%d kills of a %d-record conversion, records kept:%s\n", kKills, kRecords,
              counts.c_str());
}

}  // namespace
