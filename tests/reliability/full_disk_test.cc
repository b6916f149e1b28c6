// A real full disk: qordan converts onto a file system that runs out of room. The report is
// "Writing to File" with the table's name, the exit status is 1, and every record written
// before stays readable by python3-dbfread, with nothing torn after them. And a file system
// mounted read-only, which stops root where permissions do not.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dbf_format.h"
#include "tests/reliability/support.h"

namespace {

constexpr int kRecords = 3000;  // 195,000 bytes of data
constexpr int kHeaderLength = dbf_header_length(4);

// Checks a run that ran out of room after some records.
void expect_full_disk_outcome(const RunResult& run, const std::string& table,
                              const std::string& dta, const Source& source) {
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("\nERROR: Writing to File\nCUST.DBF\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nError occurred during conversion.\n"), std::string::npos);
  const int64_t counted = header_count(table);
  ASSERT_GT(counted, 0);
  ASSERT_LT(counted, kRecords);
  // Standard output as appends one at a time would have written it: every count up to the
  // last record on file, then the report of the next one; none of the records that did not
  // fit is counted first.
  std::string expected = "\nConverting cust.dta\n";
  for (int64_t i = 0; i <= counted; ++i) expected += "\rRecord " + std::to_string(i);
  expected += "\nERROR: Writing to File\nCUST.DBF\nRecord Number:\n" + std::to_string(counted + 1) +
              "\n\nError occurred during conversion.\n";
  const size_t converting = run.out.find("\nConverting cust.dta\n");
  ASSERT_NE(converting, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(converting), expected);
  // As the failed run left it, before any repair: readers see exactly the counted records.
  const std::string bytes = slurp(table);
  EXPECT_EQ(bytes.size(), static_cast<size_t>(kHeaderLength + counted * 65 + 1));
  EXPECT_EQ(bytes.back(), '\x1a');
  EXPECT_EQ(check_with_dbfread({{table, dta, counted}}, 64), "");
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(table, source, &kept), "");
  EXPECT_EQ(kept, counted);
  std::printf("out of room after %lld of %d records\n", static_cast<long long>(counted), kRecords);
}

TEST(FullDisk, ASizeLimitedTmpfsRunsOutOfRoom) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root; the file size limit stands in";
  ScratchDir scratch;
  const Source source = make_source(kRecords, 13);
  write_source(scratch.dir, "source", source);
  const std::string disk = scratch.path("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs mount here: " << strerror(errno);
  }
  ASSERT_EQ(symlink("../source.hdr", (disk + "/cust.hdr").c_str()), 0);
  ASSERT_EQ(symlink("../source.dta", (disk + "/cust.dta").c_str()), 0);
  RunResult run = run_program({QORDAN_PATH, "cust"}, disk);
  // The checks read the table where it is, then the mount goes, whatever they found.
  expect_full_disk_outcome(run, disk + "/CUST.DBF", scratch.path("source.dta"), source);
  umount2(disk.c_str(), MNT_DETACH);
}

TEST(FullDisk, AFileSizeLimitWithSigxfszIgnored) {
  ScratchDir scratch;
  const Source source = make_source(kRecords, 14);
  write_source(scratch.dir, "cust", source);
  RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir, "", [] {
    struct rlimit limit = {100000, 100000};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  });
  expect_full_disk_outcome(run, scratch.path("CUST.DBF"), scratch.path("cust.dta"), source);
}

TEST(FullDisk, AFileSizeLimitWithSigxfszAtItsDefaultAsAShellSetsIt) {
  // The signal's default would end the run mid-round: no report, the table torn.
  ScratchDir scratch;
  const Source source = make_source(kRecords, 15);
  write_source(scratch.dir, "cust", source);
  RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir, "", [] {
    struct rlimit limit = {100000, 100000};
    signal(SIGXFSZ, SIG_DFL);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  });
  EXPECT_NE(run.status, 128 + SIGXFSZ) << "ended by the signal";
  expect_full_disk_outcome(run, scratch.path("CUST.DBF"), scratch.path("cust.dta"), source);
}

TEST(FullDisk, ACodePageFileThatFindsNoRoomLeavesNothingBehind) {
  // Room for the table and its ten records (one page of the tmpfs), none for the code-page
  // file: its report and the warning on standard error, the data converted all the same,
  // and no empty code-page file or temporary file left.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchDir scratch;
  const Source source = make_source(10, 19);
  write_source(scratch.dir, "source", source);
  const std::string disk = scratch.path("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs mount here: " << strerror(errno);
  }
  ASSERT_EQ(symlink("../source.hdr", (disk + "/cust.hdr").c_str()), 0);
  ASSERT_EQ(symlink("../source.dta", (disk + "/cust.dta").c_str()), 0);
  // The disk filled, then one page given back.
  const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(filler, 0);
  const std::string page(4096, 'f');
  off_t filled = 0;
  while (write(filler, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    filled += static_cast<off_t>(page.size());
  }
  ASSERT_EQ(ftruncate(filler, filled - static_cast<off_t>(page.size())), 0);
  close(filler);

  RunResult run = run_program({QORDAN_PATH, "cust"}, disk);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\nConversion successfully completed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err,
            "\nERROR: Writing to File\nCUST.cpg\n"
            "qordan: CUST.cpg: No space left on device\n"
            "qordan: warning: no code-page file beside the table: readers need to be told that "
            "its text is CP437\n");
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(disk + "/CUST.DBF", source, &kept), "");
  EXPECT_EQ(kept, 10);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CUST.DBF", "cust.dta", "cust.hdr", "filler"}));
  umount2(disk.c_str(), MNT_DETACH);
}

TEST(ReadOnlyMount, GivesAClearReportAndKeepsWhatIsThere) {
  // Where permissions do not stop root, a read-only mount does.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchDir scratch;
  const std::string disk = scratch.path("disk");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs mount here: " << strerror(errno);
  }
  const Source source = make_source(10, 17);
  write_source(disk, "cust", source);
  write_source(disk, "fresh", source);
  const std::string old_table = "the table of an earlier run\n";
  spit(disk + "/CUST.DBF", old_table);
  if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
    RunResult replace = run_program({QORDAN_PATH, "cust"}, disk);
    EXPECT_EQ(replace.status, 1) << replace.out;
    EXPECT_NE(replace.out.find("\nERROR: Unable to access file\nCUST.DBF\n"), std::string::npos)
        << replace.out;
    EXPECT_EQ(slurp(disk + "/CUST.DBF"), old_table);
    RunResult fresh = run_program({QORDAN_PATH, "fresh"}, disk);
    EXPECT_EQ(fresh.status, 1) << fresh.out;
    EXPECT_NE(fresh.out.find("\nERROR: Unable to access file\nFRESH.DBF\n"), std::string::npos)
        << fresh.out;
  } else {
    ADD_FAILURE() << "remount read-only: " << strerror(errno);
  }
  umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
