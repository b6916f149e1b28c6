// The system's own answers that the in-memory OS cannot show: locks at the protocol's
// offsets beyond 2 GiB, and a lock the system refuses telling itself apart from a file
// system without locks.
#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "engine/dbf_format.h"
#include "engine/test_support.h"

namespace {

class OsPosixTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    file = path("L.DBF");
    write_file(file, {});
    fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
    EngineTest::TearDown();
  }
  std::string file;
  int fd = -1;
};

TEST_F(OsPosixTest, LocksReachTheInUseMarkAndBeyondFourGiB) {
  const OsOps& os = system_os();
  ASSERT_EQ(os.lock_shared(fd, kInUseMark, 1), LockOutcome::granted);
  ASSERT_EQ(os.lock(fd, kLockBase, kLockWholeLength), LockOutcome::granted);
  ASSERT_EQ(os.lock(fd, int64_t{5} << 30, 1), LockOutcome::granted);
  OtherHolder other(file);
  EXPECT_FALSE(other.lock(kInUseMark, 1));
  EXPECT_FALSE(other.can_lock(kLockBase + kLockWholeLength - 1, 1));
  EXPECT_FALSE(other.can_lock(int64_t{5} << 30, 1));
  EXPECT_TRUE(other.can_lock((int64_t{5} << 30) + 1, 1));
  for (int64_t at : {int64_t{kInUseMark}, int64_t{kLockBase}, int64_t{5} << 30}) {
    EXPECT_EQ(os.unlock(fd, at, at == kLockBase ? kLockWholeLength : 1), LockOutcome::granted);
  }
  EXPECT_TRUE(other.can_lock(kInUseMark, 1));
}

// A range the system cannot take (here one that starts before the file) is an error, never
// taken for "no locking here" and so for a lock granted.
TEST_F(OsPosixTest, ARangeTheSystemRefusesIsAFailureNotMissingLocks) {
  const OsOps& os = system_os();
  EXPECT_EQ(os.lock(fd, -1, 1), LockOutcome::failed);
  EXPECT_EQ(os.lock_shared(fd, -1, 1), LockOutcome::failed);
  EXPECT_EQ(os.unlock(fd, -1, 1), LockOutcome::failed);
  EXPECT_EQ(os.lock(fd, 0, 1), LockOutcome::granted);  // the file itself locks
}

TEST_F(OsPosixTest, TheClockIsTheWallClock) {
  const int64_t before = time(nullptr);  // a coarse clock: up to some milliseconds behind
  const int64_t now = system_os().now_ns() / 1000000000;
  const int64_t after = time(nullptr);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after + 1);
}

}  // namespace
