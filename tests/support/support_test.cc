// The fakes every engine suite relies on: the in-memory OS keeps files and locks as the
// real one does (two opens of a file conflict, a close lets go), the fault decorator fails
// exactly the call asked for, the scratch directory goes whatever a test did to it, and a
// run captures what the program wrote, in whichever order and amount.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fault_os.h"
#include "tests/support/mem_os.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

class MemOs : public ::testing::Test {
 protected:
  void SetUp() override { mem_os::install(100, true); }
  void TearDown() override { os_ops = &os_posix; }
  int open(const char* name) {
    OsStatus status;
    return os_ops->open_rw(name, &status);
  }
};

TEST_F(MemOs, TwoOpensOfAFileConflictUntilTheHolderLetsGoOrCloses) {
  mem_os::put_file("T.DBF", "abc");
  int first = open("T.DBF"), second = open("T.DBF");
  ASSERT_EQ(first, 3);
  ASSERT_EQ(second, 4);
  EXPECT_EQ(os_ops->lock(first, 1000, 10), LockOutcome::granted);
  EXPECT_EQ(os_ops->lock(first, 1005, 10), LockOutcome::granted);  // its own range again
  EXPECT_EQ(os_ops->lock(second, 1009, 1), LockOutcome::held);
  EXPECT_EQ(os_ops->lock(second, 1015, 1), LockOutcome::granted);  // past the holder's end
  EXPECT_EQ(os_ops->unlock(first, 1000, 5), LockOutcome::granted);
  EXPECT_EQ(os_ops->lock(second, 1000, 5), LockOutcome::granted);   // the part let go
  EXPECT_EQ(os_ops->lock(second, 1005, 1), LockOutcome::held);      // the part kept
  EXPECT_EQ(os_ops->close(first), 0);
  EXPECT_EQ(os_ops->lock(second, 1005, 1), LockOutcome::granted);
  EXPECT_EQ(os_ops->close(second), 0);
  EXPECT_EQ(mem_os::open_descriptors(), 0);
}

TEST_F(MemOs, SharedLocksStandBesideEachOtherButNotBesideAnExclusiveOne) {
  mem_os::put_file("T.DBF", "abc");
  int a = open("T.DBF"), b = open("T.DBF"), c = open("T.DBF");
  EXPECT_EQ(os_ops->lock_shared(a, 50, 1), LockOutcome::granted);
  EXPECT_EQ(os_ops->lock_shared(b, 50, 1), LockOutcome::granted);
  EXPECT_EQ(os_ops->lock(c, 50, 1), LockOutcome::held);
  EXPECT_EQ(os_ops->lock(a, 50, 1), LockOutcome::held);  // b shares it still
  EXPECT_EQ(os_ops->unlock(b, 50, 1), LockOutcome::granted);
  EXPECT_EQ(os_ops->lock(a, 50, 1), LockOutcome::granted);  // its own shared lock made exclusive
  EXPECT_EQ(os_ops->lock_shared(c, 50, 1), LockOutcome::held);
}

TEST_F(MemOs, FilesAreBytesThatStopAtTheCap) {
  OsStatus status;
  int fd = os_ops->create_new("N.DBF", &status);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(os_ops->create_new("N.DBF", &status), -1);
  EXPECT_EQ(os_ops->write_at(fd, "xy", 2, 3), 2);
  EXPECT_EQ(mem_os::file("N.DBF"), (std::vector<uint8_t>{0, 0, 0, 'x', 'y'}));
  EXPECT_EQ(os_ops->write_at(fd, "z", 1, 100), -1);  // the disk is full
  EXPECT_EQ(os_ops->set_size(fd, 101), -1);
  EXPECT_EQ(os_ops->set_size(fd, 1), 0);
  char byte = 0;
  EXPECT_EQ(os_ops->read_at(fd, &byte, 1, 0), 1);
  EXPECT_EQ(os_ops->read_at(fd, &byte, 1, 1), 0);   // at the end
  EXPECT_EQ(os_ops->remove("N.DBF"), OsStatus::ok);
  EXPECT_EQ(os_ops->size(fd), 1);                   // lives on while open
  EXPECT_EQ(open("N.DBF"), -1);
  ASSERT_EQ(mem_os::log().size(), 11u);
  EXPECT_EQ(mem_os::log()[0].call, OsCall::create_new);
  EXPECT_EQ(mem_os::log()[0].path, "N.DBF");
  EXPECT_EQ(mem_os::log()[2].offset, 3);
  EXPECT_EQ(mem_os::log()[2].length, 2);
}

TEST(FaultDecorator, FailsTheKthCountedCallAsAsked) {
  struct Case {
    const char* name;
    Faults plan;
    std::vector<int64_t> reads;  // what each of four 4-byte reads returns
    const char* failed_call;
  };
  Faults error, short_io, lasting, only_reads;
  error.fail_at = 4;
  short_io.fail_at = 4;
  short_io.short_io = true;
  lasting.fail_at = 4;
  lasting.lasting = true;
  only_reads.only = OsCall::read_at;
  only_reads.fail_at = 2;
  const Case cases[] = {
      {"none", Faults{}, {4, 4, 4, 4}, nullptr},
      {"the 4th call (2nd read) fails", error, {4, -1, 4, 4}, "read_at"},
      {"the 4th call comes one byte short", short_io, {4, 3, 4, 4}, "read_at"},
      {"the 4th call and every one after", lasting, {4, -1, -1, -1}, "read_at"},
      {"the 2nd read, sizes not counted", only_reads, {4, -1, 4, 4}, "read_at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mem_os::install();
    mem_os::put_file("T", "0123456789");
    os_ops = with_faults(mem_os::ops());
    faults = c.plan;
    OsStatus status;
    int fd = os_ops->open_rw("T", &status);  // call 1, then read, size, read, read, read
    ASSERT_EQ(fd, 3);
    std::vector<int64_t> reads;
    char buffer[4];
    for (int i = 0; i < 4; ++i) {
      if (i == 1) os_ops->size(fd);  // between the first two reads
      reads.push_back(os_ops->read_at(fd, buffer, 4, 0));
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_STREQ(faults.failed_call, c.failed_call);
    EXPECT_EQ(faults.count(OsCall::read_at), 4);
  }
  os_ops = &os_posix;
}

TEST(FaultDecorator, LocksFoundHeldAndCreatesDenied) {
  mem_os::install();
  os_ops = with_faults(mem_os::ops());
  faults = Faults{};
  faults.status = OsStatus::denied;
  faults.lock_outcome = LockOutcome::held;
  OsStatus status = OsStatus::ok;
  fail_call(OsCall::create_new, 1);
  EXPECT_EQ(os_ops->create_new("A", &status), -1);
  EXPECT_EQ(status, OsStatus::denied);
  int fd = os_ops->create_new("A", &status);
  ASSERT_GE(fd, 0);
  fail_call(OsCall::lock, 2);
  EXPECT_EQ(os_ops->lock(fd, 0, 1), LockOutcome::granted);
  EXPECT_EQ(os_ops->lock(fd, 0, 1), LockOutcome::held);
  EXPECT_EQ(os_ops->lock(fd, 0, 1), LockOutcome::granted);
  fail_call(OsCall::close, 1);
  EXPECT_EQ(os_ops->close(fd), -1);
  EXPECT_EQ(mem_os::open_descriptors(), 0);  // a failing close still closes
  os_ops = &os_posix;
}

TEST(ScratchDirectory, GoesWithEverythingInItWhateverTheTestDidToIt) {
  std::string kept;
  {
    ScratchDir dir;
    kept = dir.dir;
    dir.write("b", "2");
    dir.write("a", "1");
    ASSERT_EQ(dir.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dir.read("b"), "2");
    RunResult sealed = run_program({"/bin/sh", "-c", "mkdir -p x/y && touch x/y/z && chmod 0 x/y x"},
                                   dir.dir);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
  }
  EXPECT_NE(run_program({"/usr/bin/test", "-e", kept}, "/").status, 0);
}

TEST(RunProgram, CapturesOutputErrorAndStatusWhateverTheirSize) {
  std::string big(1 << 20, 'x');  // far more than a pipe holds, both ways
  RunResult copied = run_program({"/bin/sh", "-c", "cat; echo gone >&2; exit 3"}, "/", big);
  EXPECT_EQ(copied.out, big);
  EXPECT_EQ(copied.err, "gone\n");
  EXPECT_EQ(copied.status, 3);
  EXPECT_FALSE(copied.timed_out);
  RunResult killed = run_program({"/bin/sh", "-c", "kill -9 $$"}, "/");
  EXPECT_EQ(killed.status, 128 + 9);
  RunResult here = run_program({"/bin/pwd"}, "/tmp");
  EXPECT_EQ(here.out, "/tmp\n");
  EXPECT_EQ(run_program({"/no/such/program"}, "/").status, 127);
}

}  // namespace
