/*
 * Exercises reading, writing, appending and locking of single records on a one-field table,
 * checking both what the engine answers and what lands on disk. Results are confirmed from outside
 * the engine: the raw file bytes are read back, and a second lock holder probes which lock bytes
 * are free. Failures are provoked by making a chosen system call fail, and the printed report is
 * compared word for word. Most tests share a fixture with a small table; the last builds a table
 * of several gigabytes by itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/test_support.h"

namespace {

// 32 bytes of prefix, 32 for the single descriptor and the 0x0D that ends the header, so record 1
// starts at offset 65.
constexpr int64_t kHeader = 65;  // one descriptor
constexpr int64_t kRecord = 5;   // the flag and four characters

class D3recordTest : public TextTableTest {
 protected:
  // Records count from 1: record 2 starts at 65 + 1 * 5 = 70. The result includes the deletion
  // flag, hence the leading space in expected values. Nothing checks the file's length, so the
  // record must be on file.
  std::string record_on_file(int n) {
    Bytes bytes = read_file(file());
    auto at = bytes.begin() + kHeader + (n - 1) * kRecord;
    return std::string(at, at + kRecord);
  }
  // Builds the exact text of a report: a line feed, the message line, then the context line if
  // there is one. Reports with further context lines append them to this result.
  std::string error(const std::string& message, const std::string& context = "") {
    return "\nERROR: " + message + "\n" + (context.empty() ? "" : context + "\n");
  }
};

TEST_F(D3recordTest, AppendWritesRecordEndByteAndCount) {
  append("abcd");
  Bytes bytes = read_file(file());
  ASSERT_EQ(bytes.size(), kHeader + kRecord + 1);
  EXPECT_EQ(record_on_file(1), " abcd");
  EXPECT_EQ(bytes[kHeader + kRecord], 0x1A);
  EXPECT_EQ(get32(&bytes[4]), 1);
  EXPECT_EQ(d3record()[kRecord], 0);  // the spare byte behind the buffer is restored
  append("efgh");
  bytes = read_file(file());
  // The second record starts at offset 70, where the first append put the end byte, so the file
  // grows by 5 bytes to 76 and not by 6.
  ASSERT_EQ(bytes.size(), kHeader + 2 * kRecord + 1);
  EXPECT_EQ(record_on_file(2), " efgh");
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(get32(&bytes[4]), 2);
  EXPECT_EQ(d3reccount(), 2);
  EXPECT_EQ(d3recno(), 2);
  EXPECT_EQ(d3current()->header_record_count, 0);  // as read at open
  EXPECT_EQ(d3current()->lock_state, LockState::none);  // the header lock is gone
}

TEST_F(D3recordTest, WritePastTheEndAppendsAndInsideRewrites) {
  append("aaaa");
  append("bbbb");
  append("cccc");
  put("dddd");
  // Record 10 lies past the end of a three-record table, so the write becomes record 4 and leaves
  // no gap.
  ASSERT_EQ(d3write(10), 0);
  EXPECT_EQ(d3recno(), 4);
  EXPECT_EQ(record_on_file(4), " dddd");
  Bytes before = read_file(file());
  EXPECT_EQ(get32(&before[4]), 4);

  put("XXXX");
  ASSERT_EQ(d3write(2), 0);
  Bytes after = read_file(file());
  EXPECT_EQ(record_on_file(2), " XXXX");
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(get32(&after[4]), 4);
  EXPECT_EQ(after.back(), 0x1A);
  EXPECT_EQ(d3current()->locked_record, 2);  // a rewrite keeps its record lock
  OtherHolder other(file());
  // The rewrite holds only the byte of record 2; the header byte stays free because the count does
  // not change.
  EXPECT_FALSE(other.can_lock(kLockBase + 2, 1));
  EXPECT_TRUE(other.can_lock(kLockBase, 1));
}

TEST_F(D3recordTest, ReadsRecordsAndBlanksMissingOnes) {
  append("abcd");
  append("efgh");
  // Filling the buffer with a foreign character shows that the text compared below came from the
  // file and not from the earlier append.
  std::memset(d3record(), 'z', kRecord);
  ASSERT_EQ(d3read(2), 0);
  EXPECT_EQ(std::string(d3record(), kRecord), " efgh");
  EXPECT_EQ(d3recno(), 2);
  EXPECT_EQ(d3current()->locked_record, 2);

  use_faulty_os();
  // With two records on file, 3 is the first number past the end. A missing record blanks the
  // buffer but leaves the current record number at 2.
  for (int32_t n : {0, -5, 3, 1000}) {
    SCOPED_TRACE(n);
    std::memset(d3record(), 'z', kRecord);
    EXPECT_EQ(d3read(n), 1);
    EXPECT_EQ(std::string(d3record(), kRecord), "     ");
    EXPECT_EQ(d3recno(), 2);
  }
  // A missing record is recognised before a lock is tried, so these reads cannot disturb other
  // programs.
  EXPECT_EQ(faults.count(OsCall::lock), 0);
}

TEST_F(D3recordTest, RecordLockedByAnotherIsNotRead) {
  append("abcd");
  OtherHolder other(file());
  ASSERT_TRUE(other.lock(kLockBase + 1, 1));
  use_faulty_os();  // retries without waiting for the clock
  std::string out = output_of([&] { EXPECT_EQ(d3read(1), -1); });
  EXPECT_EQ(out, error("Record already in use, file", upper(file())));
  // One attempt and two retries.
  EXPECT_EQ(faults.count(OsCall::lock), 3);
  other.unlock(kLockBase + 1, 1);
  EXPECT_EQ(d3read(1), 0);
}

TEST_F(D3recordTest, ReadFailuresAreReported) {
  append("abcd");
  use_faulty_os();
  fail_call(OsCall::read_at, 1);
  std::string out = output_of([&] { EXPECT_EQ(d3read(1), -1); });
  EXPECT_EQ(out, error("Reading from File", upper(file())) + "Record: \n1\n");
  // The number of records is worked out from the file's length, so a failed size call stops d3read
  // before it can tell whether the record exists, and makes d3reccount return -1.
  fail_call(OsCall::size, 1);
  out = output_of([&] { EXPECT_EQ(d3read(1), -1); });
  EXPECT_EQ(out, error("Overwritten Memory"));
  fail_call(OsCall::size, 1);
  out = output_of([&] { EXPECT_EQ(d3reccount(), -1); });
  EXPECT_EQ(out, error("Overwritten Memory"));
}

TEST_F(D3recordTest, WriteFailuresReleaseTheHeaderLock) {
  append("aaaa");
  std::string name = upper(file());
  // Each row makes the nth call of op fail during d3write(n). An append writes the record first
  // and the count second, so failing write 1 or 2 gives different context lines. The first row
  // expects record number 2 and so must run while just one record is on file.
  struct Case {
    OsCall op;
    int nth;
    int32_t n;
    std::string expected;
  } cases[] = {
      {OsCall::write_at, 1, 0, error("Writing to File", name) + "Record Number:\n2\n"},
      {OsCall::write_at, 2, 0, error("Writing to File", name) + "Record Count Bytes.\n"},
      {OsCall::write_at, 1, 1, error("Writing to File", name) + "Record Number:\n1\n"},
      {OsCall::size, 1, 0, error("Overwritten Memory")},
      {OsCall::size, 1, 5, error("Overwritten Memory")},
      {OsCall::lock, 1, 0, error("Locking a File")},
  };
  OtherHolder other(file());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    use_faulty_os();
    fail_call(c.op, c.nth);
    std::string out = output_of([&] { EXPECT_EQ(d3write(c.n), -1); });
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(d3current()->lock_state, LockState::none);
    // Asked from outside, since lock_state is only the engine's own note. This has to come before
    // the d3unlock that ends the round, which would release a leftover lock and hide it.
    EXPECT_TRUE(other.can_lock(kLockBase, 1));
    (void)d3unlock(-1);
  }
}

TEST_F(D3recordTest, HeaderHeldByAnotherStopsAnAppend) {
  OtherHolder other(file());
  ASSERT_TRUE(other.lock(kLockBase, 1));
  use_faulty_os();
  std::string out = output_of([&] { EXPECT_EQ(d3write(0), -1); });
  EXPECT_EQ(out, error("File header already in use, file", upper(file())));
  // Still the empty table's 66 bytes, header and end byte: the header lock is taken before
  // anything is written.
  EXPECT_EQ(read_file(file()).size(), static_cast<size_t>(kHeader + 1));
}

TEST_F(D3recordTest, WithoutLockingSupportEverythingWorksUnlocked) {
  use_faulty_os();
  faults.lock_outcome = LockOutcome::unsupported;
  fail_call(OsCall::lock, 1, true);
  OsOps& patched = ops;
  // Unlocking answers unsupported as well, so the calls below must treat that outcome as success
  // on both sides.
  patched.unlock = [](int, int64_t, int64_t) { return LockOutcome::unsupported; };
  append("abcd");
  EXPECT_EQ(d3lock(3, 0), 0);
  EXPECT_EQ(d3read(1), 0);
  EXPECT_EQ(d3unlock(-1), 0);
  EXPECT_EQ(d3close(), 0);
}

TEST_F(D3recordTest, LockStateFollowsTheLocksHeld) {
  OtherHolder other(file());
  ASSERT_EQ(d3lock(5, 0), 0);
  // A table holds one record lock at a time, so taking record 6 gives up record 5.
  ASSERT_EQ(d3lock(6, 0), 0);  // moves the record lock
  EXPECT_TRUE(other.can_lock(kLockBase + 5, 1));
  EXPECT_FALSE(other.can_lock(kLockBase + 6, 1));
  ASSERT_EQ(d3lock(0, 0), 0);  // the header beside the record
  EXPECT_EQ(d3current()->lock_state, LockState::header);
  EXPECT_EQ(d3current()->locked_record, 6);
  EXPECT_FALSE(other.can_lock(kLockBase, 1));
  EXPECT_FALSE(other.can_lock(kLockBase + 6, 1));

  ASSERT_EQ(d3unlock(0), 0);
  EXPECT_TRUE(other.can_lock(kLockBase, 1));
  EXPECT_FALSE(other.can_lock(kLockBase + 6, 1));
  // Takes the header again so that the whole-file lock below has both a header and a record lock
  // to release.
  ASSERT_EQ(d3lock(0, 0), 0);

  ASSERT_EQ(d3lock(-7, 0), 0);  // below -1: the whole file, after releasing everything
  EXPECT_EQ(d3current()->lock_state, LockState::whole_file);
  EXPECT_EQ(d3current()->locked_record, 0);
  // The whole-file lock spans 1000000000 bytes from kLockBase, so it covers the byte of any record
  // number below that, whether or not the record exists.
  EXPECT_FALSE(other.can_lock(kLockBase + 123456, 1));
  use_faulty_os();
  EXPECT_EQ(d3lock(9, 0), 0);  // covered: no call
  EXPECT_EQ(d3lock(0, 0), 0);
  EXPECT_EQ(faults.count(OsCall::lock), 0);
  EXPECT_EQ(d3unlock(0), 0);  // only -1 releases the whole file
  EXPECT_EQ(d3current()->lock_state, LockState::whole_file);
  ASSERT_EQ(d3unlock(-1), 0);
  EXPECT_EQ(d3current()->lock_state, LockState::none);
  EXPECT_TRUE(other.can_lock(kLockBase, kLockWholeLength));
}

TEST_F(D3recordTest, LocksHeldByAnotherAreReportedByKind) {
  OtherHolder other(file());
  ASSERT_TRUE(other.lock(kLockBase + 3, 1));
  std::string name = upper(file());
  std::string out = output_of([&] { EXPECT_EQ(d3lock(3, 0), -2); });
  EXPECT_EQ(out, error("Record already in use, file", name));
  // The other holder has only record 3, but its byte lies inside the whole-file range, so the
  // larger lock is refused too.
  out = output_of([&] { EXPECT_EQ(d3lock(-1, 0), -2); });
  EXPECT_EQ(out, error("File already in use:", name));
  EXPECT_EQ(d3current()->lock_state, LockState::none);
  other.unlock(kLockBase + 3, 1);
  ASSERT_TRUE(other.lock(kLockBase, 1));
  out = output_of([&] { EXPECT_EQ(d3lock(0, 0), -2); });
  EXPECT_EQ(out, error("File header already in use, file", name));
  use_faulty_os();
  fail_call(OsCall::unlock, 1);
  // The other holder still has the header byte, which does not stand in the way of a record lock.
  ASSERT_EQ(d3lock(4, 0), 0);
  out = output_of([&] { EXPECT_EQ(d3unlock(4), -1); });
  EXPECT_EQ(out, error("Unlocking a File"));
}

TEST_F(D3recordTest, NoCurrentTableReports240ExceptForTheQueries) {
  ASSERT_EQ(d3close(), 0);
  // The unary plus turns each lambda into a plain function pointer; without it the four would have
  // different types and the list could not be deduced.
  for (auto op : {+[] { return d3read(1); }, +[] { return d3write(0); },
                  +[] { return d3lock(1, 0); }, +[] { return d3unlock(-1); }}) {
    EXPECT_EQ(output_of([&] { EXPECT_EQ(op(), -1); }), error("No Open Database"));
  }
  // The queries answer with a value of their own and print nothing, so a caller may use them to
  // ask whether a table is current.
  EXPECT_EQ(output_of([] {
              EXPECT_EQ(d3reccount(), -1);
              EXPECT_EQ(d3recno(), 0);
              EXPECT_EQ(d3record(), nullptr);
              EXPECT_EQ(d3reclen(), -1);
            }),
            "");
}

// Offsets are 64-bit: a sparse table past 4 GB takes appends and reads at its end.
TEST(D3recordLarge, OffsetsBeyondFourGigabytes) {
  ScratchDir scratch;
  // The workspace is held in globals that outlive a test, and this test has no fixture to start it
  // afresh.
  reset_engine();
  FieldDef f{};
  std::strcpy(f.name, "BIG");
  f.type = 'C';
  f.width = 32766;  // record length 32767
  std::string name = scratch.path("BIG");
  ASSERT_GE(d3create(name.c_str(), &f, 1, 0), 0);
  ASSERT_EQ(d3close(), 0);
  constexpr int32_t kCount = 200000;  // 200000 * 32767 bytes: about 6.1 GiB
  std::string file = scratch.path("BIG.DBF");
  {
    Bytes head = read_file(file);
    // The count is patched together with the length set below, because d3open repairs a file whose
    // length disagrees with its count.
    put32(&head[4], kCount);
    write_file(file, head);
    std::error_code no_room;
    // The product, 6553400000, does not fit in 32 bits, so it is computed as uint64_t. Passing an
    // error code makes a failed resize skip the test instead of throwing.
    std::filesystem::resize_file(file, 65 + uint64_t{kCount} * 32767 + 1, no_room);
    if (no_room) GTEST_SKIP() << "no room";
  }
  ASSERT_GE(d3open(name.c_str()), 0);
  EXPECT_EQ(d3reccount(), kCount);
  std::memset(d3record() + 1, 'q', 32766);
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  EXPECT_EQ(d3recno(), kCount + 1);
  // Clears the buffer so that the 'q' found below must have been read from file, at offset 65 +
  // 200000 * 32767 = 6553400065. An offset cut to 32 bits would land elsewhere.
  std::memset(d3record(), 0, 32767);
  ASSERT_EQ(d3read(kCount + 1), 0);
  EXPECT_EQ(d3record()[32766], 'q');
  ASSERT_EQ(d3read(kCount), 0);
  EXPECT_EQ(d3record()[1], 0);  // the sparse part reads as zeros
  ASSERT_EQ(d3close(), 0);
  reset_engine();
}

}  // namespace
