// Paths and names: qordan run on base names and directories that are easy to get wrong.
// Each run either converts every record or fails with a clear report and exit status 1, and
// nothing that was there before is lost or written through.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbf_format.h"
#include "engine/text.h"
#include "tests/reliability/support.h"
#include "tests/support/fuse_mount.h"

namespace {

constexpr const char* kCompleted = "\nConversion successfully completed.\n";
constexpr const char* kFailed = "\nError occurred during conversion.\n";

std::string upper_ascii(std::string name) {
  for (char& c : name) c = ascii_upper(c);
  return name;
}

bool file_exists_anywhere(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void expect_converted(const RunResult& run, const std::string& table, const Source& source) {
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(kCompleted), std::string::npos) << run.out;
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(table, source, &kept), "");
  EXPECT_EQ(kept, static_cast<int32_t>(source.records.size()));
}

// Waits until the child is in a read system call (Linux's /proc/PID/syscall names the call a
// sleeping process is in): true; false after kRunTimeoutSeconds or once it has ended. A
// kernel that does not say is taken as saying yes.
bool wait_until_reading(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeoutSeconds);
  while (!has_ended(pid) && std::chrono::steady_clock::now() < end) {
    std::ifstream in(path);
    if (!in) return true;
    long call = -1;
    if (in >> call && call == SYS_read) return true;
    usleep(1000);
  }
  return false;
}

void expect_failed(const RunResult& run, const std::string& report) {
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find(report), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(kFailed), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("successfully"), std::string::npos) << run.out;
}

TEST(Paths, BaseNamesWithBlanksDashesAndOtherBytesConvert) {
  const Source source = make_source(40, 3);
  for (const std::string base :
       {"my data", "-x", "--verbose", "d\xc3\xa4t\xc3\xa4", "\xe9t\xe9 \xff"}) {
    SCOPED_TRACE(base);
    ScratchDir scratch;
    write_source(scratch.dir, base, source);
    RunResult run = run_program({QORDAN_PATH, base}, scratch.dir);
    expect_converted(run, scratch.path(upper_ascii(base) + ".DBF"), source);
    EXPECT_EQ(slurp(scratch.path(base + ".dta")), source.dta());  // the sources are untouched
    EXPECT_EQ(slurp(scratch.path(base + ".hdr")), source.hdr);
  }
}

// A FUSE mount refuses renameat2's RENAME_NOREPLACE, and there a name given by a second
// link showed the header alone (its length as the link found it) for about a second after
// a run: read under its name right after the run, the table is the whole file.
TEST(Paths, OnAFuseMountTheTableIsWholeUnderItsNameRightAfterTheRun) {
  FuseMount fuse;
  if (!fuse.mounted()) GTEST_SKIP() << fuse.reason();
  const Source source = make_source(300, 22);
  write_source(fuse.dir(), "cust", source);
  const RunResult run = run_program({QORDAN_PATH, "cust"}, fuse.dir());
  const std::string seen = slurp(fuse.dir() + "/CUST.DBF");
  const std::string whole = slurp(fuse.under() + "/CUST.DBF");
  EXPECT_EQ(header_count(fuse.under() + "/CUST.DBF"), 300);
  EXPECT_EQ(seen.size(), whole.size());
  expect_converted(run, fuse.dir() + "/CUST.DBF", source);
}

TEST(Paths, ABaseNameWithAPointGetsItsOwnTableAndReplacesNothing) {
  // notes.txt.hdr and notes.txt.dta beside the user's notes.txt: the table is NOTES.TXT.DBF,
  // never NOTES.TXT, which the case-blind match would have taken for notes.txt.
  ScratchDir scratch;
  const Source source = make_source(12, 18);
  const std::string notes = "the user's own notes, not a table\n";
  spit(scratch.path("notes.txt"), notes);
  write_source(scratch.dir, "notes.txt", source);
  ASSERT_EQ(mkdir(scratch.path("v1.0").c_str(), 0755), 0);
  write_source(scratch.path("v1.0"), "cust", source);
  expect_converted(run_program({QORDAN_PATH, "notes.txt"}, scratch.dir),
                   scratch.path("NOTES.TXT.DBF"), source);
  EXPECT_EQ(slurp(scratch.path("notes.txt")), notes);
  // A point in a directory's name is no extension.
  expect_converted(run_program({QORDAN_PATH, "v1.0/cust"}, scratch.dir),
                   scratch.path("v1.0/CUST.DBF"), source);
}

TEST(Paths, ADirectoryThatIsASymlinkIsFollowed) {
  ScratchDir scratch;
  const Source source = make_source(25, 4);
  ASSERT_EQ(mkdir(scratch.path("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", scratch.path("linked").c_str()), 0);
  write_source(scratch.path("real"), "cust", source);
  RunResult run = run_program({QORDAN_PATH, "linked/cust"}, scratch.dir);
  expect_converted(run, scratch.path("real/CUST.DBF"), source);
  EXPECT_TRUE(is_symlink(scratch.path("linked")));
}

TEST(Paths, DirectoriesThatDifferOnlyInCaseAreNeverMixedUp) {
  // The engine builds table names in upper case, so "Data/cust" becomes DATA/CUST.DBF; with
  // both Data and DATA (or data) there, the table must not land in, or replace one in, the
  // directory the user did not name.
  for (const char* other : {"DATA", "data"}) {
    SCOPED_TRACE(other);
    ScratchDir scratch;
    const Source source = make_source(20, 15);
    ASSERT_EQ(mkdir(scratch.path("Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.path(other).c_str(), 0755), 0);
    write_source(scratch.path("Data"), "cust", source);
    const std::string theirs = "the other directory's table\n";
    spit(scratch.path(std::string(other) + "/CUST.DBF"), theirs);
    RunResult run = run_program({QORDAN_PATH, "Data/cust"}, scratch.dir);
    EXPECT_EQ(slurp(scratch.path(std::string(other) + "/CUST.DBF")), theirs);
    if (run.status == 0) {
      expect_converted(run, scratch.path("Data/CUST.DBF"), source);
    } else {
      expect_failed(run, "\nERROR: Creating File\nDATA/CUST.DBF\n");
    }
  }
}

TEST(Paths, TableNamesThatDifferOnlyInCaseAreNamedWhenTheyStandInTheWay) {
  // cust.dbf and Cust.Dbf (made by another user in a shared directory) both stand for
  // CUST.DBF: neither is replaced, the report stays the engine's, and a warning on standard
  // error names them.
  struct Case {
    const char* what;
    std::vector<std::string> taken;
    std::string warning;
  } cases[] = {
      {"two", {"cust.dbf", "Cust.Dbf"},
       "qordan: warning: Cust.Dbf and cust.dbf stand in the way of CUST.DBF: names that differ "
       "only in case cannot be told apart; remove or rename all but one\n"},
      {"three", {"cust.dbf", "Cust.Dbf", "CUST.dbf"},
       "qordan: warning: CUST.dbf, Cust.Dbf and cust.dbf stand in the way of CUST.DBF: names "
       "that differ only in case cannot be told apart; remove or rename all but one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    const Source source = make_source(5, 20);
    write_source(scratch.dir, "cust", source);
    for (const std::string& name : c.taken) spit(scratch.path(name), "another user's " + name);
    RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir);
    expect_failed(run, "\nERROR: Creating File\nCUST.DBF\n");
    EXPECT_EQ(run.err, c.warning);
    for (const std::string& name : c.taken) {
      EXPECT_EQ(slurp(scratch.path(name)), "another user's " + name);
    }
  }
}

TEST(Paths, ATablePathThatIsASymlinkIsReplacedNeverWrittenThrough) {
  ScratchDir scratch;
  const Source source = make_source(25, 5);
  write_source(scratch.dir, "cust", source);
  ASSERT_EQ(mkdir(scratch.path("elsewhere").c_str(), 0755), 0);
  const std::string precious = "another program's file, which must stay as it is\n";
  spit(scratch.path("elsewhere/precious"), precious);
  ASSERT_EQ(symlink("elsewhere/precious", scratch.path("CUST.DBF").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", scratch.path("DANGLING.DBF").c_str()), 0);
  write_source(scratch.dir, "dangling", source);

  expect_converted(run_program({QORDAN_PATH, "cust"}, scratch.dir), scratch.path("CUST.DBF"),
                   source);
  EXPECT_FALSE(is_symlink(scratch.path("CUST.DBF")));
  EXPECT_EQ(slurp(scratch.path("elsewhere/precious")), precious);

  expect_converted(run_program({QORDAN_PATH, "dangling"}, scratch.dir),
                   scratch.path("DANGLING.DBF"), source);
  EXPECT_FALSE(is_symlink(scratch.path("DANGLING.DBF")));
  EXPECT_FALSE(file_exists_anywhere(scratch.path("nowhere")));
}

TEST(Paths, ATableNameTakenByAReadOnlyFileOrADirectoryIsLeftInPlace) {
  ScratchDir scratch;
  write_source(scratch.dir, "cust", make_source(5, 6));
  const std::string old_table = "an old table, read-only\n";
  spit(scratch.path("CUST.DBF"), old_table);
  chmod(scratch.path("CUST.DBF").c_str(), 0444);
  RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir);
  expect_failed(run, "\nERROR: Unable to access file\nCUST.DBF\n");
  EXPECT_EQ(slurp(scratch.path("CUST.DBF")), old_table);

  write_source(scratch.dir, "dir", make_source(5, 6));
  ASSERT_EQ(mkdir(scratch.path("DIR.DBF").c_str(), 0755), 0);
  spit(scratch.path("DIR.DBF/inside"), old_table);
  run = run_program({QORDAN_PATH, "dir"}, scratch.dir);
  expect_failed(run, "\nERROR: Creating File\nDIR.DBF\n");
  EXPECT_EQ(slurp(scratch.path("DIR.DBF/inside")), old_table);
}

// Runs qordan as the user nobody, for whom directory permissions count (they do not for
// root). Without root, as the caller. Skips where neither can be had.
RunResult run_unprivileged(const std::vector<std::string>& argv, const std::string& dir) {
  if (geteuid() != 0) return run_program(argv, dir);
  return run_program(argv, dir, "", [] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  });
}

TEST(Paths, AReadOnlyDirectoryGivesAClearReportAndKeepsWhatIsThere) {
  ScratchDir scratch;
  const Source source = make_source(5, 7);
  write_source(scratch.dir, "fresh", source);
  write_source(scratch.dir, "cust", source);
  const std::string old_table = "the table of an earlier run\n";
  spit(scratch.path("CUST.DBF"), old_table);
  ASSERT_EQ(chmod(scratch.dir.c_str(), 0555), 0);

  RunResult fresh = run_unprivileged({QORDAN_PATH, "fresh"}, scratch.dir);
  if (fresh.status == 125 || fresh.status == 127) {
    GTEST_SKIP() << "cannot drop privileges here, or nobody may not run " << QORDAN_PATH;
  }
  expect_failed(fresh, "\nERROR: Unable to access file\nFRESH.DBF\n");
  EXPECT_FALSE(file_exists_anywhere(scratch.path("FRESH.DBF")));

  RunResult replace = run_unprivileged({QORDAN_PATH, "cust"}, scratch.dir);
  expect_failed(replace, "\nERROR: Unable to access file\nCUST.DBF\n");
  EXPECT_EQ(slurp(scratch.path("CUST.DBF")), old_table);
  chmod(scratch.dir.c_str(), 0755);
}

TEST(Paths, ADirectoryThatMayBeSearchedButNotListedIsPassedByItsName) {
  // The scratch directory may be searched but not listed by the user, whose own writable
  // data/ sits inside it; the names typed, relative or whole, reach the table.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand data/ to the user nobody";
  ScratchDir scratch;
  const Source source = make_source(15, 17);
  ASSERT_EQ(mkdir(scratch.path("data").c_str(), 0755), 0);
  write_source(scratch.path("data"), "cust", source);
  for (const char* name : {"data", "data/cust.hdr", "data/cust.dta"}) {
    ASSERT_EQ(chown(scratch.path(name).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(scratch.dir.c_str(), 0711), 0);
  for (const std::string& base : {std::string("data/cust"), scratch.path("data/cust")}) {
    SCOPED_TRACE(base);
    RunResult run = run_unprivileged({QORDAN_PATH, base}, scratch.dir);
    if (run.status == 125 || run.status == 127) GTEST_SKIP() << "nobody may not run qordan here";
    expect_converted(run, scratch.path("data/CUST.DBF"), source);
  }
  chmod(scratch.dir.c_str(), 0755);
}

TEST(Paths, AnUnreadableDataFileFailsAndIsNeverTakenForTheEnd) {
  // A directory, and a device whose first read fails (this process's own memory at
  // address 0 answers EIO).
  struct Case {
    const char* what;
    const char* reason;
  } cases[] = {{"directory", "Is a directory"}, {"/proc/self/mem", "Input/output error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    write_source(scratch.dir, "cust", make_source(5, 8));
    std::remove(scratch.path("cust.dta").c_str());
    if (std::string(c.what) == "directory") {
      ASSERT_EQ(mkdir(scratch.path("cust.dta").c_str(), 0755), 0);
    } else {
      ASSERT_EQ(symlink(c.what, scratch.path("cust.dta").c_str()), 0);
    }
    const std::string old_table = "the table of an earlier run\n";
    spit(scratch.path("CUST.DBF"), old_table);
    RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir);
    expect_failed(run, std::string("\nERROR: Reading from File\ncust.dta\n") + c.reason + "\n");
    EXPECT_EQ(slurp(scratch.path("CUST.DBF")), old_table);
  }
}

TEST(Paths, ADeviceThatFailsMidwayFailsTheConversionAndKeepsTheRecordsBefore) {
  // The data comes from a terminal device: ten records arrive, then its other side goes
  // away and the next read answers EIO.
  ScratchDir scratch;
  const Source source = make_source(30, 16);
  spit(scratch.path("cust.hdr"), source.hdr);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  int device_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(device_fd, 0);
  struct termios raw;
  ASSERT_EQ(tcgetattr(device_fd, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(device_fd, TCSANOW, &raw), 0);
  ASSERT_EQ(symlink(device.c_str(), scratch.path("cust.dta").c_str()), 0);

  int output_fd = -1;
  const pid_t pid = start_program({QORDAN_PATH, "cust"}, scratch.dir, nullptr, &output_fd);
  RunResult run;
  std::thread printed([&] {
    char block[4096];
    for (ssize_t got; (got = read(output_fd, block, sizeof block)) > 0;) {
      run.out.append(block, static_cast<size_t>(got));
    }
  });
  const std::string data = source.dta();
  const bool sent = write(master, data.data(), 10 * 65) == 10 * 65;
  const std::string table = scratch.path("CUST.DBF");
  const bool on_file = sent && wait_for_size(table, dbf_header_length(4) + 10 * 65 + 1, pid);
  // The next read must be under way when the other side goes: one begun after it finds the
  // device hung up, which reads as the end of the data, not as a failure.
  const bool reading = on_file && wait_until_reading(pid);
  close(master);
  printed.join();
  close(output_fd);
  run.status = wait_for(pid);
  close(device_fd);
  ASSERT_TRUE(on_file) << "the ten records never reached the table\n" << run.out;
  ASSERT_TRUE(reading) << "qordan never waited in a read of the device\n" << run.out;
  expect_failed(run, "\nERROR: Reading from File\ncust.dta\nInput/output error\n");
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(table, source, &kept), "");
  EXPECT_EQ(kept, 10);
}

TEST(Paths, ADataFileThatIsAFifoFedByAnotherProgramConvertsLikeAFile) {
  ScratchDir scratch;
  const Source source = make_source(3000, 9);
  spit(scratch.path("cust.hdr"), source.hdr);
  ASSERT_EQ(mkfifo(scratch.path("cust.dta").c_str(), 0644), 0);
  const std::string data = source.dta();
  pid_t feeder = fork();
  ASSERT_GE(feeder, 0);
  if (feeder == 0) {
    // Pieces of odd sizes with pauses, so that reads come back short and records straddle
    // the pieces.
    int fd = open(scratch.path("cust.dta").c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    size_t done = 0;
    for (size_t piece = 1; done < data.size(); piece = piece * 7 % 4093 + 1) {
      size_t n = std::min(piece, data.size() - done);
      if (write(fd, data.data() + done, n) != static_cast<ssize_t>(n)) _exit(1);
      done += n;
      if (piece % 5 == 0) usleep(500);
    }
    _exit(close(fd) == 0 ? 0 : 1);
  }
  RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir);
  EXPECT_EQ(wait_for(feeder), 0);
  expect_converted(run, scratch.path("CUST.DBF"), source);
}

}  // namespace
