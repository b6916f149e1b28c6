// The system's own answers that the in-memory OS cannot show: locks at the protocol's
// offsets beyond 2 GiB, and a lock the system refuses telling itself apart from a file
// system without locks; and the rename without replace on each of its ways, the fallbacks
// of a kernel or file system that refuses the one-step call taken by swapping the system
// calls under it for ones that refuse as such a system does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/file_access.h"
#include "engine/os_posix.h"
#include "engine/test_support.h"
#include "tests/support/fuse_mount.h"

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

// What the swapped calls answer.
int rename_refusal;
int link_refusal;

int refusing_rename(const char*, const char*) {
  errno = rename_refusal;
  return -1;
}

int refusing_link(const char*, const char*) {
  errno = link_refusal;
  return -1;
}

// A way of renaming: which calls refuse, and with what (0: the system's own call), and how
// a rename to a free name comes out.
struct Way {
  const char* what;
  int rename_errno;
  int link_errno;
  OsStatus renamed;
};

const Way kWays[] = {
    {"in one step", 0, 0, OsStatus::ok},
    {"a kernel without renameat2: link and unlink", ENOSYS, 0, OsStatus::linked},
    {"a file system that refuses the flag: link and unlink", EINVAL, 0, OsStatus::linked},
    {"no links either (FAT): a look, then rename", EINVAL, EPERM, OsStatus::ok},
    {"links not supported: a look, then rename", ENOSYS, EOPNOTSUPP, OsStatus::ok},
};

class RenameWithoutReplace : public EngineTest {
 protected:
  void TearDown() override {
    posix_rename_calls = saved_;
    EngineTest::TearDown();
  }
  // Swaps in the way's refusals; the other calls stay the system's.
  void take(const Way& way) {
    posix_rename_calls = saved_;
    rename_refusal = way.rename_errno;
    link_refusal = way.link_errno;
    if (way.rename_errno != 0) posix_rename_calls.rename_no_replace = refusing_rename;
    if (way.link_errno != 0) posix_rename_calls.link = refusing_link;
  }

 private:
  PosixRenameCalls saved_ = posix_rename_calls;
};

TEST_F(RenameWithoutReplace, MovesToAFreeNameAndRefusesATakenOneOnEveryWay) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    ScratchDir dir;
    dir.write("NEW", "new");
    dir.write("TAKEN", "taken");
    take(way);
    EXPECT_EQ(os_posix.rename(dir.path("NEW").c_str(), dir.path("TAKEN").c_str(), false),
              OsStatus::exists);
    EXPECT_EQ(dir.read("NEW"), "new");
    EXPECT_EQ(dir.read("TAKEN"), "taken");

    EXPECT_EQ(os_posix.rename(dir.path("NEW").c_str(), dir.path("FREE").c_str(), false),
              way.renamed);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"FREE", "TAKEN"}));
    EXPECT_EQ(dir.read("FREE"), "new");

    EXPECT_EQ(os_posix.rename(dir.path("GONE").c_str(), dir.path("ELSE").c_str(), false),
              OsStatus::missing);
  }
}

// The file each descriptor was opened as: a name made up (a new file), or a name opened.
std::vector<std::string> opened_as(64);

// On every way the table is replaced. Where the rename was a second link (a FUSE mount then
// shows the new name as a file of its own, whose length lags behind writes made through the
// old name's descriptor for a while), the table is written through a descriptor opened
// under its name, marked in use, and the new file's own descriptor is closed.
TEST_F(RenameWithoutReplace, ATableIsReplacedOnTheFallbacks) {
  static OsOps base;
  base = ops;
  ops.create_exact = [](const char* p, OsStatus* st) {
    const int fd = base.create_exact(p, st);
    if (fd >= 0 && static_cast<size_t>(fd) < opened_as.size()) opened_as[fd] = p;
    return fd;
  };
  ops.open_rw = [](const char* p, OsStatus* st) {
    const int fd = base.open_rw(p, st);
    if (fd >= 0 && static_cast<size_t>(fd) < opened_as.size()) opened_as[fd] = p;
    return fd;
  };
  const FieldDef fields[] = {field("text", 'C', 4)};
  for (const Way& way : kWays) {
    for (bool old_one : {true, false}) {
      SCOPED_TRACE(way.what);
      SCOPED_TRACE(old_one ? "over an old table" : "no table before");
      take(way);
      if (old_one) write_file(path("T.DBF"), Bytes(300, 'x'));  // not in use
      std::string out =
          output_of([&] { EXPECT_GE(d3create(path("T").c_str(), fields, 1, 0), 0); });
      EXPECT_EQ(out, "");
      EXPECT_EQ(read_file(path("T.DBF")).size(), 32u + 32 + 2);
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"T.DBF"}));
      // An old table is replaced by the system's rename, which moves the file in one step.
      const bool linked = !old_one && way.renamed == OsStatus::linked;
      EXPECT_EQ(opened_as[d3current()->handle], linked ? path("T.DBF") : path("T.DBF.~1"));
      OtherHolder other(path("T.DBF"));
      EXPECT_FALSE(other.can_lock(kInUseMark, 1));
      std::memcpy(d3record() + 1, "abcd", 4);
      ASSERT_EQ(d3write(0), 0);
      (void)d3close();
      EXPECT_EQ(read_file(path("T.DBF")).size(), 32u + 32 + 2 + 5);
      std::filesystem::remove(path("T.DBF"));
    }
  }
}

// The case-blind match lists a directory once and uses the listing again while the
// directory is as it was: what this program creates, renames and removes there is found (or
// not) as on disk, and so is what another program does there after the listing.
TEST_F(EngineTest, TheDirectoryListingFollowsEveryChange) {
  const OsOps& os = system_os();
  write_file(path("seed"), {});
  auto opens = [&](const std::string& name) {
    OsStatus status = OsStatus::ok;
    const int fd = os.open_rw(path(name).c_str(), &status);
    if (fd >= 0) os.close(fd);
    return fd >= 0;
  };
  OsStatus status = OsStatus::ok;
  int fd = os.create_new(path("NEW").c_str(), &status);  // listed here, before NEW is there
  ASSERT_GE(fd, 0);
  os.close(fd);
  EXPECT_TRUE(opens("new"));

  ASSERT_EQ(os.rename(path("NEW").c_str(), path("Moved").c_str(), false), OsStatus::ok);
  EXPECT_TRUE(opens("MOVED"));
  EXPECT_FALSE(opens("new"));

  ASSERT_EQ(os.remove(path("MOVED").c_str()), OsStatus::ok);
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"seed"}));
  fd = os.create_new(path("MOVED").c_str(), &status);  // as built: the old spelling is gone
  ASSERT_GE(fd, 0);
  os.close(fd);
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"MOVED", "seed"}));

  write_file(path("Other"), {});  // another program's, after the listing
  EXPECT_TRUE(opens("OTHER"));
  std::filesystem::remove(path("Other"));
  EXPECT_FALSE(opens("OTHER"));
}

// Tables and directories another program makes after the engine has looked for them: found
// by the engine's next look, whatever their case.
TEST_F(EngineTest, TablesAndDirectoriesMadeAfterALookAreFound) {
  const FieldDef fields[] = {field("text", 'C', 4)};
  std::string out = output_of([&] { EXPECT_EQ(d3open(path("SUB/LOWER").c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: Opening File\n" + upper(path("SUB/LOWER.DBF")) + "\n");
  ASSERT_TRUE(std::filesystem::create_directory(path("sub")));  // a directory after the look
  out = output_of([&] { EXPECT_EQ(d3open(path("SUB/LOWER").c_str()), -1); });
  write_file(path("sub/lower.dbf"), {});  // and a file in it after the next
  int16_t h = f3open(upper(path("SUB/LOWER.DBF")).c_str(), 0);
  ASSERT_GE(h, 0);
  (void)f3close(h);

  // A table replaced with keep_existing 0 is the one spelt otherwise, made after a look.
  out = output_of([&] { EXPECT_GE(d3create(path("sub/REP").c_str(), fields, 1, 0), 0); });
  EXPECT_EQ(out, "");
  (void)d3close();
  std::filesystem::remove(path("sub/REP.DBF"));
  out = output_of([&] { EXPECT_EQ(d3open(path("sub/REP").c_str()), -1); });
  write_file(path("sub/rep.dbf"), Bytes(300, 'x'));
  out = output_of([&] { EXPECT_GE(d3create(path("sub/REP").c_str(), fields, 1, 0), 0); });
  EXPECT_EQ(out, "");
  (void)d3close();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path("sub"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"REP.DBF", "lower.dbf"}));
}

// The change time the listed directories show, as a test sets it: 0 for the system's own.
int64_t shown_change_ns;

int stat_with_change_time(const char* path, struct stat* st) {
  const int result = stat(path, st);
  if (result == 0 && shown_change_ns != 0) {
    st->st_ctim.tv_sec = static_cast<time_t>(shown_change_ns / 1000000000);
    st->st_ctim.tv_nsec = static_cast<long>(shown_change_ns % 1000000000);
  }
  return result;
}

// One stat tells whether a listing still holds: a directory whose change time stands where
// it stood, long before the listing, is not listed again; one whose change time moves is.
// A change in the same tick of the file system's clock leaves the change time as it was: a
// directory changed shortly before its listing is listed afresh, change time or not.
TEST_F(EngineTest, AListingIsUsedAgainOnlyWhileTheChangeTimeShowsNoChange) {
  const OsOps& os = system_os();
  const PosixListingCalls saved = posix_listing_calls;
  posix_listing_calls.stat = stat_with_change_time;
  struct Case {
    const char* what;
    int64_t change_ns;  // the change time shown throughout, before the listing by this much
    bool moves;         // shown a nanosecond later once the other program's file is there
    bool found;
  } cases[] = {
      {"unchanged for a minute: the listing holds", 60'000'000'000, false, false},
      {"changed since: listed again", 60'000'000'000, true, true},
      {"changed in the listing's tick: listed again", 1'000'000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    os.forget_listings();
    shown_change_ns = system_os().now_ns() - c.change_ns;
    auto opens_in = [&](const std::string& name) {
      OsStatus status = OsStatus::ok;
      const int fd = os.open_rw(dir.path(name).c_str(), &status);
      if (fd >= 0) os.close(fd);
      return fd >= 0;
    };
    EXPECT_FALSE(opens_in("FILE"));  // listed here
    dir.write("file", "made after the listing");
    if (c.moves) ++shown_change_ns;
    EXPECT_EQ(opens_in("FILE"), c.found);
  }
  shown_change_ns = 0;
  posix_listing_calls = saved;
  os.forget_listings();
}

// On a FUSE mount renameat2 refuses RENAME_NOREPLACE, and a name given by a second link is a
// file of its own there, whose length others see lag behind the writes made under the old
// name, and whose locks they do not see. Right after the records are written, the table
// under its name is whole and marked in use, over an old table or none.
TEST_F(EngineTest, OnAFuseMountTheTableUnderItsNameIsWholeAtOnce) {
  FuseMount fuse;
  if (!fuse.mounted()) GTEST_SKIP() << fuse.reason();
  const std::string table = fuse.dir() + "/T.DBF";
  const FieldDef fields[] = {field("text", 'C', 4)};
  for (bool old_one : {false, true}) {
    SCOPED_TRACE(old_one ? "over an old table" : "no table before");
    if (old_one) write_file(table, Bytes(300, 'x'));
    std::string out =
        output_of([&] { ASSERT_GE(d3create((fuse.dir() + "/t").c_str(), fields, 1, 0), 0); });
    EXPECT_EQ(out, "");
    for (int n = 0; n < 100; ++n) {
      std::memcpy(d3record() + 1, "abcd", 4);
      ASSERT_EQ(d3write(0), 0);
    }
    const size_t whole = 32 + 32 + 1 + 100 * 5 + 1;
    struct stat st;
    ASSERT_EQ(stat(table.c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), whole);
    EXPECT_EQ(read_file(table).size(), whole);
    {
      OtherHolder other(table);
      EXPECT_FALSE(other.can_lock(kInUseMark, 1));
    }
    ASSERT_EQ(d3close(), 0);
    std::filesystem::remove(table);
  }
}

}  // namespace
