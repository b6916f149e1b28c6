// Crashes: qordan is killed with SIGKILL at random points of a large conversion. Whatever
// the moment, the table it leaves opens in the engine and in python3-dbfread, its header
// count equals the records d3open keeps, and every counted record equals its source record.
// dbfread also reads each table as the kill left it, before the engine's repair: it ignores
// the count and reads up to the first end-of-file byte, and must find only whole records,
// each equal to its source, at least as many as the count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/dbf_format.h"
#include "tests/reliability/support.h"

namespace {

constexpr int kRecords = 60000;  // 3.9 MB: rounds of 1 MiB leave time for kills to land
constexpr int kKills = 24;
constexpr int kHeaderLength = dbf_header_length(4);
constexpr int kRecordLength = 65;
constexpr uint32_t kSeed = 20261220;

int64_t size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

TEST(Crash, SigkillAtRandomPointsLosesNoCountedRecord) {
  ScratchDir scratch;
  const Source source = make_source(kRecords, 11);
  write_source(scratch.dir, "source", source);
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> target_record(0, kRecords - 1);
  std::uniform_int_distribution<int> extra_microseconds(0, 1000);

  std::vector<DbfreadCase> cases;
  std::vector<int32_t> kept_counts;
  int attempts = 0;
  while (static_cast<int>(kept_counts.size()) < kKills && attempts++ < 3 * kKills) {
    const std::string dir = scratch.path("kill" + std::to_string(attempts));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(symlink("../source.hdr", (dir + "/cust.hdr").c_str()), 0);
    ASSERT_EQ(symlink("../source.dta", (dir + "/cust.dta").c_str()), 0);
    const std::string table = dir + "/CUST.DBF";
    // The moment: once the table holds its header and a drawn number of records, plus a
    // drawn pause, so that kills land in every step of an append.
    const int64_t wanted = kHeaderLength + 1 + int64_t{target_record(random)} * kRecordLength;
    const int pause = extra_microseconds(random);
    pid_t pid = start_program({QORDAN_PATH, "cust"}, dir);
    while (size_of(table) < wanted) {
      if (has_ended(pid)) break;  // not reaped: the kill below reaches it or nobody
      usleep(20);
    }
    usleep(static_cast<useconds_t>(pause));
    kill(pid, SIGKILL);
    int status = wait_for(pid);
    if (status != 128 + SIGKILL) continue;  // it finished first: draw again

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
  ASSERT_EQ(static_cast<int>(cases.size()), 2 * kKills) << "too few runs were killed in time";
  EXPECT_EQ(check_with_dbfread(cases, 64), "");

  std::string counts;
  for (int32_t kept : kept_counts) counts += " " + std::to_string(kept);
  std::printf("%d kills of a %d-record conversion, records kept:%s\n", kKills, kRecords,
              counts.c_str());
}

}  // namespace
