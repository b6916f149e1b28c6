#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/d3batch.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/memory.h"
#include "engine/test_support.h"

namespace {

constexpr int64_t kHeader = 65;  // one descriptor
constexpr int64_t kRecord = 5;   // the flag and four characters
constexpr int64_t kSecondNs = 1000000000;

// Seam calls seen by the batch tests: when each lock was asked for, and a file that takes
// no byte beyond `disk_room` (a full disk); 0 for no limit.
std::vector<int64_t> lock_times;
int64_t disk_room = 0;
int64_t slow_write_ns = 0;  // how long each write of more than the count takes
OsOps inner;

// After every write that reached the file, what a reader that ignores the count sees in it
// (python3-dbfread, among others): the records from the header on, up to the first 0x1A or
// the end of the file, a record torn by the end included.
std::string watched_file;
std::vector<std::vector<std::string>> reader_views;

void look_as_reader() {
  if (watched_file.empty()) return;
  std::FILE* f = std::fopen(watched_file.c_str(), "rb");
  if (f == nullptr) return;
  std::vector<std::string> view;
  std::fseek(f, kHeader, SEEK_SET);
  for (int flag; (flag = std::fgetc(f)) != EOF && flag != kFileEnd;) {
    char text[kRecord];
    const size_t got = std::fread(text, 1, kRecord - 1, f);
    if (flag == ' ') view.emplace_back(text, got);
  }
  std::fclose(f);
  reader_views.push_back(view);
}

int held_tries = 0;  // header locks that find the byte held by another program first

LockOutcome timed_lock(int fd, int64_t offset, int64_t len) {
  lock_times.push_back(test_clock_ns);
  if (held_tries > 0 && offset == kLockBase && len == 1) {
    --held_tries;
    return LockOutcome::held;
  }
  return inner.lock(fd, offset, len);
}

int64_t limited_write(int fd, const void* buffer, size_t n, int64_t offset) {
  if (n > 4) test_clock_ns += slow_write_ns;
  if (disk_room > 0 && offset + static_cast<int64_t>(n) > disk_room) {
    if (offset >= disk_room) return -1;
    n = static_cast<size_t>(disk_room - offset);
  }
  const int64_t written = inner.write_at(fd, buffer, n, offset);
  look_as_reader();
  return written;
}

// The same for a round's gathered write: the parts cut to what the disk takes.
int64_t limited_parts_write(int fd, const OsPart* parts, int count, int64_t offset) {
  int64_t n = 0;
  for (int i = 0; i < count; ++i) n += static_cast<int64_t>(parts[i].size);
  if (n > 4) test_clock_ns += slow_write_ns;
  if (disk_room > 0 && offset + n > disk_room) {
    if (offset >= disk_room) return -1;
    n = disk_room - offset;
  }
  std::vector<OsPart> taken;
  for (int i = 0; i < count && n > 0; ++i) {
    taken.push_back(OsPart{parts[i].bytes, std::min<size_t>(parts[i].size, static_cast<size_t>(n))});
    n -= static_cast<int64_t>(taken.back().size);
  }
  const int64_t written =
      inner.write_parts_at(fd, taken.data(), static_cast<int>(taken.size()), offset);
  look_as_reader();
  return written;
}



int limited_set_size(int fd, int64_t length) {
  if (disk_room > 0 && length > disk_room) return -1;
  const int result = inner.set_size(fd, length);
  look_as_reader();
  return result;
}

class D3batchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    use_faulty_os();
    inner = ops;
    ops.lock = timed_lock;
    ops.write_at = limited_write;
    ops.write_parts_at = limited_parts_write;
    ops.set_size = limited_set_size;
    lock_times.clear();
    disk_room = 0;
    slow_write_ns = 0;
    watched_file.clear();
    reader_views.clear();
    held_tries = 0;
    FieldDef f = field("TEXT", 'C', 4);
    ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
    lock_times.clear();
    faults = Faults{};
  }
  std::string file() const { return path("B.DBF"); }
  static std::string text(int n) {
    char t[8];
    std::snprintf(t, sizeof t, "%04d", n % 10000);
    return t;
  }
  void gather(int from, int to) {
    for (int n = from; n <= to; ++n) {
      std::memcpy(d3record() + 1, text(n).data(), 4);
      ASSERT_EQ(d3append(), 0) << n;
    }
  }
  // The records on file, their texts, and what the header counts.
  std::vector<std::string> on_file() {
    Bytes bytes = read_file(file());
    std::vector<std::string> texts;
    for (size_t at = kHeader; at + kRecord <= bytes.size(); at += kRecord) {
      texts.emplace_back(bytes.begin() + at + 1, bytes.begin() + at + kRecord);
    }
    return texts;
  }
  int32_t counted() { return get32(read_file(file()).data() + 4); }
  bool ends_after_count() {
    Bytes bytes = read_file(file());
    return static_cast<int64_t>(bytes.size()) == kHeader + counted() * kRecord + 1 &&
           bytes.back() == kFileEnd;
  }
  static std::vector<std::string> texts(int from, int to) {
    std::vector<std::string> all;
    for (int n = from; n <= to; ++n) all.push_back(text(n));
    return all;
  }
};

TEST_F(D3batchTest, ARoundWritesTheGatheredRecordsUnderOneHoldOfTheHeaderByte) {
  gather(1, 5);
  EXPECT_TRUE(on_file().empty());  // gathered, not yet on file
  EXPECT_EQ(counted(), 0);
  EXPECT_EQ(faults.count(OsCall::lock), 0);
  EXPECT_EQ(output_of([] { EXPECT_EQ(d3flush(), 0); }), "");
  EXPECT_EQ(on_file(), texts(1, 5));
  EXPECT_EQ(counted(), 5);
  EXPECT_TRUE(ends_after_count());
  // Lock, length, the records with the end byte, the first record's flag, the count, unlock.
  EXPECT_EQ(faults.count(OsCall::lock), 1);
  EXPECT_EQ(faults.count(OsCall::size), 1);
  EXPECT_EQ(faults.count(OsCall::write_at), 3);
  EXPECT_EQ(faults.count(OsCall::unlock), 1);
  EXPECT_EQ(d3current()->lock_state, LockState::none);
  EXPECT_EQ(d3recno(), 5);
  EXPECT_EQ(d3appended(), 5);
  EXPECT_EQ(d3flush(), 0);  // nothing gathered: nothing to do
  EXPECT_EQ(faults.count(OsCall::lock), 1);
}

TEST_F(D3batchTest, ARoundRunsWhenTheBatchFillsExactly) {
  struct Case {
    int32_t limit;
  // The default (rounds capped by the batch's bytes: 16 blocks of 13,100 records of 5
  // bytes, about 1 MiB), a small one, per-record rounds.
  } cases[] = {{kBatchBlocks * ((kLargestBlock - 1) / 5)}, {3}, {1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    reset_engine();
    batch_record_limit = c.limit == cases[0].limit ? kBatchRecords : c.limit;
    FieldDef f = field("TEXT", 'C', 4);
    ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
    gather(1, c.limit - 1);
    EXPECT_EQ(counted(), 0);
    gather(c.limit, c.limit);  // fills it: the round runs at once
    EXPECT_EQ(counted(), c.limit);
    EXPECT_EQ(on_file(), texts(1, c.limit));
    gather(c.limit + 1, c.limit + 1);
    EXPECT_EQ(counted(), c.limit == 1 ? 2 : c.limit);
    ASSERT_EQ(d3close(), 0);  // the close runs the last round
    ASSERT_GE(d3open(file().c_str()), 0);
    EXPECT_EQ(d3reccount(), c.limit + 1);
  }
}

TEST_F(D3batchTest, RecordsThatWaitedAFewMillisecondsGoWithALaterAppend) {
  gather(1, 16);  // the clock stands still: they wait
  EXPECT_EQ(counted(), 0);
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  gather(17, 17);
  test_clock_ns += 5000000;  // the first record has waited 5 ms
  gather(18, 31);
  EXPECT_EQ(counted(), 16);  // the age is looked at every 16 records
  gather(32, 32);
  EXPECT_EQ(on_file(), texts(1, 32));
}

TEST_F(D3batchTest, RunsBuiltStraightInTheBatchReachTheFileAsSingleAppendsWould) {
  reset_engine();
  batch_record_limit = 10;
  FieldDef f = field("TEXT", 'C', 4);
  ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
  auto build = [](int from, int to, int32_t wanted) {
    int32_t room = 0;
    char* into = d3append_room(wanted, &room);
    EXPECT_NE(into, nullptr);
    EXPECT_GE(room, to - from + 1);
    for (int n = from; n <= to; ++n, into += kRecord) {
      into[0] = ' ';
      std::memcpy(into + 1, text(n).data(), 4);
    }
    return room;
  };
  EXPECT_EQ(build(1, 4, 100), 10);  // no further than the record that runs the round
  ASSERT_EQ(d3append_run(4), 0);
  EXPECT_EQ(counted(), 0);
  EXPECT_EQ(build(5, 10, 100), 6);
  ASSERT_EQ(d3append_run(6), 0);  // fills the batch: the round runs
  EXPECT_EQ(counted(), 10);
  EXPECT_EQ(build(11, 12, 2), 2);
  ASSERT_EQ(d3append_run(2), 0);
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  EXPECT_EQ(on_file(), texts(1, 12));
  EXPECT_EQ(counted(), 12);
  EXPECT_EQ(d3recno(), 12);

  // More than the room given: refused, nothing gathered.
  build(13, 15, 3);
  EXPECT_EQ(output_of([] { EXPECT_EQ(d3append_run(11), -1); }), "\nERROR: Overwritten Memory\n");
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  EXPECT_EQ(counted(), 12);
}

TEST_F(D3batchTest, ARunStaysWithinOneBlockOfTheBatch) {
  reset_engine();
  FieldDef wide[16];
  for (int i = 0; i < 16; ++i) wide[i] = field(("F" + std::to_string(i)).c_str(), 'C', 250);
  ASSERT_GE(d3create(path("w").c_str(), wide, 16, 0), 0);  // records of 4,001 bytes: 16 a block
  int32_t room = 0;
  char* first = d3append_room(100, &room);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(room, 16);
  ASSERT_EQ(d3append_run(10), 0);
  EXPECT_EQ(d3append_room(100, &room), first + 10 * 4001);
  EXPECT_EQ(room, 6);
  ASSERT_EQ(d3append_run(6), 0);
  char* second = d3append_room(100, &room);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(room, 16);  // the next block
}

TEST_F(D3batchTest, GatheredRecordsSayHowLongTheyMayStillWaitForTheirRound) {
  EXPECT_EQ(d3round_due_ms(), -1);  // none gathered
  gather(1, 1);
  const int64_t gathered_at = test_clock_ns;
  struct Case {
    int64_t since_ns;  // clock after the first record was gathered
    int due_ms;
  } cases[] = {
      {0, kRoundWaitMs},
      {1500000, 4},  // rounded up: waiting that long makes them due
      {4999999, 1},
      {5000000, 0},  // due now
      {60 * kSecondNs, 0},
      {-60 * kSecondNs, kRoundWaitMs},  // a clock set back waits no longer than the rule
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since_ns);
    test_clock_ns = gathered_at + c.since_ns;
    EXPECT_EQ(d3round_due_ms(), c.due_ms);
  }
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  EXPECT_EQ(d3round_due_ms(), -1);
  ASSERT_EQ(d3close(), 0);
  EXPECT_EQ(d3round_due_ms(), -1);  // no table current
}

TEST_F(D3batchTest, EveryOtherOperationOnTheTableRunsTheRoundFirst) {
  struct Case {
    const char* name;
    int (*run)();
  } cases[] = {
      {"read", [] { return d3read(2); }},
      {"rewrite", [] { return d3write(1); }},
      {"direct append", [] { return d3write(0); }},
      {"lock", [] { return d3lock(7, 1); }},
      {"unlock", [] { return d3unlock(-1); }},
      {"close", [] { return d3close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_engine();
    FieldDef f = field("TEXT", 'C', 4);
    ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
    gather(1, 3);
    std::memcpy(d3record() + 1, "zzzz", 4);
    EXPECT_EQ(c.run(), 0);
    std::vector<std::string> want = texts(1, 3);
    if (std::strcmp(c.name, "rewrite") == 0) want[0] = "zzzz";
    if (std::strcmp(c.name, "direct append") == 0) want.push_back("zzzz");
    if (std::strcmp(c.name, "read") == 0) {
      EXPECT_EQ(std::string(d3record() + 1, 4), text(2));
    }
    EXPECT_EQ(on_file(), want);
    EXPECT_EQ(counted(), static_cast<int32_t>(want.size()));
  }
}

TEST_F(D3batchTest, AnotherProgramsAppendBetweenRoundsKeepsTheNumbersConsecutive) {
  gather(1, 2);
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  // The other program's append, by the protocol: its record where the end byte was, a new
  // end byte, the count.
  Bytes bytes = read_file(file());
  bytes.pop_back();
  for (char c : std::string(" peer")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.push_back(kFileEnd);
  put32(&bytes[4], 3);
  write_file(file(), bytes);
  gather(4, 5);
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  EXPECT_EQ(on_file(), (std::vector<std::string>{text(1), text(2), "peer", text(4), text(5)}));
  EXPECT_EQ(counted(), 5);
  EXPECT_TRUE(ends_after_count());
  EXPECT_EQ(d3recno(), 5);
}

TEST_F(D3batchTest, NoRoundHoldsTheHeaderByteInTheFirstMillisecondsOfASecond) {
  struct Case {
    int64_t into_second;  // where the clock stands when the round is due
    int64_t locked_at;    // where it stands when the header byte is asked for
  } cases[] = {
      {0, 5000000},                          // held back to 5 ms
      {4999999, 5000000},
      {5000000, 5000000},                    // free to start
      {500000000, 500000000},
      {998900000, 998900000},                // the first round, taken as 1 ms, still fits
      {999100000, kSecondNs + 5000000},      // it would run into the next second's start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.into_second);
    reset_engine();
    FieldDef f = field("TEXT", 'C', 4);
    ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
    const int64_t second = kFixedClockNs / kSecondNs * kSecondNs;
    test_clock_ns = second + c.into_second;
    lock_times.clear();
    gather(1, 1);
    ASSERT_EQ(d3flush(), 0) << last_system_reason();
    ASSERT_EQ(lock_times.size(), 1u);
    EXPECT_EQ(lock_times[0] - second, c.locked_at);
  }
}

TEST_F(D3batchTest, AHeaderByteHeldByABusyNeighbourIsTriedOftenAndTheRoundGoesThrough) {
  gather(1, 3);
  held_tries = 40;  // another program appending back to back wins the byte 40 times
  EXPECT_EQ(output_of([] { EXPECT_EQ(d3flush(), 0); }), "");
  ASSERT_EQ(lock_times.size(), 41u);
  EXPECT_LT(lock_times.back() - lock_times.front(), 10000000) << "within milliseconds";
  EXPECT_EQ(on_file(), texts(1, 3));
  EXPECT_EQ(counted(), 3);
}

TEST_F(D3batchTest, AHeaderByteHeldForSecondsGives402AndCountsNothing) {
  gather(1, 3);
  held_tries = 1 << 30;
  std::string out = output_of([] { EXPECT_EQ(d3flush(), -1); });
  EXPECT_EQ(out, "\nERROR: File header already in use, file\n" + upper(file()) + "\n");
  // Tried for seconds, well under a millisecond apart but where a second's start holds a
  // try back, and every try clear of that start.
  ASSERT_GT(lock_times.size(), 1000u);
  EXPECT_GE(lock_times.back() - lock_times.front(), 3 * kSecondNs);
  EXPECT_LE(lock_times.back() - lock_times.front(), 10 * kSecondNs);
  for (size_t i = 1; i < lock_times.size(); ++i) {
    EXPECT_GE(lock_times[i] % kSecondNs, 5000000);
    if (lock_times[i] / kSecondNs == lock_times[i - 1] / kSecondNs) {
      ASSERT_LT(lock_times[i] - lock_times[i - 1], 500000) << i;
    }
  }
  EXPECT_EQ(counted(), 0);
  EXPECT_TRUE(on_file().empty());
  held_tries = 0;
  EXPECT_EQ(d3flush(), 0);  // the records are gone, not waiting for another try
  EXPECT_EQ(counted(), 0);
  EXPECT_EQ(d3current()->lock_state, LockState::none);
}

TEST_F(D3batchTest, AShortWriteInARoundKeepsTheWholeRecordsBeforeItCounted) {
  gather(1, 2);
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  struct Case {
    const char* name;
    int64_t room_after;  // bytes the disk takes after the records on file
    int32_t kept;        // records of the round that stay, counted
  } cases[] = {
      {"no room beyond the old end byte", 1, 0},
      {"part of the first record", 3, 0},
      {"two records and part of the third", 2 * kRecord + 3, 2},
      {"two records exactly: no room for the end byte after them", 2 * kRecord, 1},
      {"every record but not the end byte", 5 * kRecord, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gather(11, 15);
    const int32_t before = d3reccount();
    const int64_t appended = d3appended();
    EXPECT_EQ(appended, before);
    disk_room = kHeader + before * kRecord + c.room_after;
    // What a caller that shows its appended records sees when the report comes.
    int64_t appended_at_report = -1;
    e3set_before_report([](void* seen) { *static_cast<int64_t*>(seen) = d3appended(); },
                        &appended_at_report);
    std::string out = output_of([] { EXPECT_EQ(d3flush(), -1); });
    e3set_before_report(nullptr, nullptr);
    EXPECT_EQ(appended_at_report, appended + c.kept);
    EXPECT_EQ(d3appended(), appended + c.kept);
    EXPECT_EQ(out, "\nERROR: Writing to File\n" + upper(file()) + "\nRecord Number:\n" +
                       std::to_string(before + c.kept + 1) + "\n");
    disk_room = 0;
    EXPECT_EQ(counted(), before + c.kept);
    EXPECT_TRUE(ends_after_count()) << "the torn bytes are cut off";
    std::vector<std::string> records = on_file();
    ASSERT_EQ(static_cast<int32_t>(records.size()), before + c.kept);
    for (int32_t i = 0; i < c.kept; ++i) EXPECT_EQ(records[before + i], text(11 + i));
    EXPECT_EQ(d3current()->lock_state, LockState::none);
    EXPECT_EQ(d3flush(), 0);  // the rest of the round is dropped
    EXPECT_EQ(counted(), before + c.kept);
  }
}

TEST_F(D3batchTest, AReaderThatIgnoresTheCountSeesOnlyWholeAppendedRecordsAtEveryMoment) {
  struct Case {
    const char* name;
    const char* tail;    // what follows the two records on file: "" none, else its bytes
    int64_t room_after;  // bytes the disk takes after them; 0 for no limit
    int32_t kept;        // records of the round that stay, counted
  } cases[] = {
      {"after the end byte", "\x1a", 0, 5},
      {"a file that ends with its last record", "", 0, 5},
      {"less than a record of another program's torn append", " pe", 0, 5},
      {"torn in the first record", "\x1a", 3, 0},
      {"torn in the third record", "\x1a", 2 * kRecord + 3, 2},
      {"every record but not the end byte", "\x1a", 5 * kRecord, 4},
  };
  const std::vector<std::string> before = texts(1, 2);
  std::vector<std::string> all = before;
  for (const std::string& t : texts(11, 15)) all.push_back(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_engine();
    FieldDef f = field("TEXT", 'C', 4);
    ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
    gather(1, 2);
    ASSERT_EQ(d3flush(), 0) << last_system_reason();
    Bytes bytes = read_file(file());
    bytes.resize(kHeader + 2 * kRecord);
    bytes.insert(bytes.end(), c.tail, c.tail + std::strlen(c.tail));
    write_file(file(), bytes);
    gather(11, 15);
    disk_room = c.room_after > 0 ? kHeader + 2 * kRecord + c.room_after : 0;
    watched_file = file();
    reader_views.clear();
    output_of([&] { EXPECT_EQ(d3flush(), c.kept == 5 ? 0 : -1); });
    watched_file.clear();
    disk_room = 0;
    ASSERT_FALSE(reader_views.empty());
    for (const std::vector<std::string>& view : reader_views) {
      ASSERT_LE(view.size(), all.size());
      EXPECT_EQ(view, std::vector<std::string>(all.begin(), all.begin() + view.size()));
      EXPECT_GE(view.size(), before.size()) << "the records on file stay in sight";
    }
    EXPECT_EQ(counted(), 2 + c.kept);
    EXPECT_EQ(reader_views.back().size(), static_cast<size_t>(2 + c.kept));
    EXPECT_TRUE(ends_after_count());
  }
}

TEST_F(D3batchTest, ARoundOverSeveralBlocksIsOneWriteAndATornOneKeepsItsWholeRecords) {
  // Records of 4,001 bytes: 16 to a block, so that 40 of them fill three.
  reset_engine();
  FieldDef wide[16];
  for (int i = 0; i < 16; ++i) wide[i] = field(("F" + std::to_string(i)).c_str(), 'C', 250);
  ASSERT_GE(d3create(path("w").c_str(), wide, 16, 0), 0);
  const std::string table = path("W.DBF");
  constexpr int64_t kWideHeader = 32 + 16 * 32 + 1;
  constexpr int64_t kWide = 4001;
  auto gather_wide = [](int from, int to) {
    for (int n = from; n <= to; ++n) {
      std::memset(d3record() + 1, 'a' + n % 26, kWide - 1);
      ASSERT_EQ(d3append(), 0) << n;
    }
  };
  auto whole = [&](int32_t records) {
    Bytes bytes = read_file(table);
    if (static_cast<int64_t>(bytes.size()) != kWideHeader + records * kWide + 1) return false;
    if (bytes.back() != kFileEnd || get32(bytes.data() + 4) != records) return false;
    for (int32_t n = 1; n <= records; ++n) {
      const uint8_t* record = bytes.data() + kWideHeader + (n - 1) * kWide;
      if (record[0] != ' ' || std::memchr(record + 1, 0, kWide - 1) != nullptr) return false;
      for (int64_t i = 1; i < kWide; ++i) {
        if (record[i] != 'a' + n % 26) return false;
      }
    }
    return true;
  };
  faults = Faults{};
  gather_wide(1, 40);
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  // The records and the end byte, the first record's flag, the count.
  EXPECT_EQ(faults.count(OsCall::write_at), 3);
  EXPECT_TRUE(whole(40));

  // The disk takes 20 records and part of the 21st, in the second block.
  gather_wide(41, 80);
  disk_room = kWideHeader + 60 * kWide + 100;
  std::string out = output_of([] { EXPECT_EQ(d3flush(), -1); });
  EXPECT_EQ(out, "\nERROR: Writing to File\n" + upper(table) + "\nRecord Number:\n61\n");
  disk_room = 0;
  EXPECT_TRUE(whole(60));
}

TEST_F(D3batchTest, ASlowRoundMakesTheNextRoundsSmaller) {
  batch_record_limit = 8;
  slow_write_ns = 30000000;  // a round now holds the header byte 30 ms
  gather(1, 8);
  EXPECT_EQ(counted(), 8);
  gather(9, 12);  // half as many: the round runs at the fourth
  EXPECT_EQ(counted(), 12);
  slow_write_ns = 0;
  gather(13, 14);  // quick again: full rounds grow back
  EXPECT_EQ(counted(), 14);
  gather(15, 17);
  EXPECT_EQ(counted(), 14);
  gather(18, 18);
  EXPECT_EQ(counted(), 18);
}

TEST_F(D3batchTest, UnderTheCallersHeaderLockTheRoundRunsInsideIt) {
  ASSERT_EQ(d3lock(0, 1), 0);
  gather(1, 3);
  lock_times.clear();
  ASSERT_EQ(d3flush(), 0) << last_system_reason();
  EXPECT_TRUE(lock_times.empty());
  EXPECT_EQ(counted(), 3);
  EXPECT_EQ(d3current()->lock_state, LockState::header);  // still the caller's
  gather(4, 4);
  ASSERT_EQ(d3unlock(0), 0);  // the gathered record reaches the file before the lock goes
  EXPECT_EQ(counted(), 4);
  EXPECT_EQ(d3current()->lock_state, LockState::none);
}

}  // namespace

namespace {

TEST_F(D3batchTest, ARoundWhoseCountDoesNotReachTheFileIsTakenBackWhole) {
  // The round's writes: the records with the end byte, the first record's flag, the count.
  // A count that fails, or comes short, leaves neither records the header does not count
  // nor a count that the records do not bear out.
  for (bool short_count : {false, true}) {
    SCOPED_TRACE(short_count ? "the count written short" : "the count's write fails");
    gather(1, 2);
    ASSERT_EQ(d3flush(), 0);
    gather(11, 15);
    faults.short_io = short_count;
    fail_call(OsCall::write_at, 3);
    watched_file = file();
    reader_views.clear();
    const std::string out = output_of([] { EXPECT_EQ(d3flush(), -1); });
    watched_file.clear();
    EXPECT_STREQ(faults.failed_call, "write_at");
    faults = Faults{};
    EXPECT_EQ(out, "\nERROR: Writing to File\n" + upper(file()) + "\nRecord Count Bytes.\n");
    EXPECT_EQ(counted(), 2);
    EXPECT_TRUE(ends_after_count()) << "the round's bytes are cut off";
    EXPECT_EQ(on_file(), texts(1, 2));
    // Once the take-back began, a reader that stops at the end byte saw only counted records.
    ASSERT_FALSE(reader_views.empty());
    EXPECT_EQ(reader_views.back(), texts(1, 2));
    EXPECT_EQ(d3current()->lock_state, LockState::none);
    // The next round numbers its records after the two.
    gather(21, 22);
    ASSERT_EQ(d3flush(), 0);
    std::vector<std::string> want = texts(1, 2);
    want.push_back(text(21));
    want.push_back(text(22));
    EXPECT_EQ(on_file(), want);
    EXPECT_EQ(counted(), 4);
    reset_engine();
    FieldDef f = field("TEXT", 'C', 4);
    ASSERT_GE(d3create(path("b").c_str(), &f, 1, 0), 0);
    faults = Faults{};
  }
}

TEST_F(D3batchTest, BlocksTheSystemDoesNotGiveMakeTheRoundsSmallerNotAFailure) {
  // Records of 5 bytes: 13,100 to a block. Every block after the first is refused.
  static int refused = 0;
  refused = 0;
  u3_calloc = [](size_t count, size_t size) -> void* {
    if (size > 1000 && d3current()->batch[0] != nullptr) {
      ++refused;
      return nullptr;
    }
    return std::calloc(count, size);
  };
  const int32_t per_block = d3current()->block_records;
  ASSERT_GT(per_block, 0) << "the first block is made at the creation";
  std::string out = output_of([&] { gather(1, 2 * per_block + 5); });
  u3_calloc = std::calloc;
  EXPECT_EQ(out, "");
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(d3flush(), 0);
  EXPECT_EQ(counted(), 2 * per_block + 5);
  EXPECT_EQ(faults.gathered_writes, 3) << "a round for each block's worth";
}

}  // namespace
