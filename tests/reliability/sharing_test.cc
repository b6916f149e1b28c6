// Sharing: several processes append through the engine while others read every record, and
// a program that is not ours holds the engine's lock bytes with fcntl locks of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/text.h"
#include "tests/reliability/support.h"

namespace {

using Clock = std::chrono::steady_clock;

// WRITER C 1, SEQ C 8, FILL C 40, SUM C 8: a record says who wrote it, which of theirs it
// is, and carries a checksum of everything before it, so a torn record cannot pass.
const FieldDef kFields[] = {field("WRITER", 'C', 1), field("SEQ", 'C', 8), field("FILL", 'C', 40),
                            field("SUM", 'C', 8)};
constexpr int kFieldCount = 4;
constexpr int kRecordLength = 1 + 1 + 8 + 40 + 8;

uint32_t checksum(const char* bytes, size_t n) {
  uint32_t sum = 2166136261u;
  for (size_t i = 0; i < n; ++i) sum = (sum ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
  return sum;
}

void fill_record(char* record, int writer, int seq) {
  char text[kRecordLength + 1];
  std::snprintf(text, sizeof text, " %1d%08d", writer, seq);
  for (int i = 0; i < 40; ++i) text[10 + i] = static_cast<char>('A' + (writer * 7 + seq + i) % 26);
  std::snprintf(text + 50, 9, "%08x", checksum(text, 50));
  std::memcpy(record, text, kRecordLength);
}

// The writer and sequence number of a whole record, or false for a torn or foreign one.
bool parse_record(const char* record, int* writer, int* seq) {
  char expected[kRecordLength];
  if (record[0] != ' ' || record[1] < '0' || record[1] > '9') return false;
  *writer = record[1] - '0';
  *seq = std::atoi(std::string(record + 2, 8).c_str());
  fill_record(expected, *writer, *seq);
  return std::memcmp(expected, record, kRecordLength) == 0;
}

std::string make_table(const ScratchDir& scratch) {
  const std::string table = scratch.path("SHARED.DBF");
  reset_engine(&os_posix);
  os_ops = &os_posix;
  EXPECT_GE(d3create(table.c_str(), kFields, kFieldCount, 0), 0);
  EXPECT_EQ(d3close(), 0);
  reset_engine(&os_posix);
  return table;
}

// Runs body in a child process with its own engine, whose reports are discarded; its exit
// status is body's result.
pid_t in_child(const std::function<int()>& body) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (null_stream() == nullptr) _exit(100);
    quiet_engine();
    _exit(body());
  }
  return pid;
}

// The soak: appenders and readers on one table at once; the second appender appends in
// rounds of many records. With kill_first, the first appender
// is killed with SIGKILL part-way, which the others must outlive with nothing torn or lost.
void soak(bool kill_first) {
  constexpr int kAppenders = 3;
  constexpr int kReaders = 2;
  constexpr int kEach = 1500;
  // A bound against a hang, far beyond the few seconds the soak takes on a loaded machine.
  const auto kDeadline = std::chrono::minutes(3);
  ScratchDir scratch;
  const std::string table = make_table(scratch);
  const std::string done_flag = scratch.path("appenders-done");

  // Appends done so far by each appender, shared across the fork; appended[0] is set before
  // the first appender is killed. After them, the records each reader has read in its passes
  // before the last, while appends still went on.
  constexpr size_t kShared = sizeof(int) * (kAppenders + 1 + kReaders);
  auto* appended = static_cast<volatile int*>(
      mmap(nullptr, kShared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(appended, MAP_FAILED);
  volatile int& kill_sent = appended[0];
  volatile int* read_along = appended + kAppenders + 1;
  auto ready = [&](int r) { return scratch.path("ready" + std::to_string(r)); };
  std::vector<pid_t> appenders, readers;
  for (int w = 1; w <= kAppenders; ++w) {
    appenders.push_back(in_child([&, w] {
      const auto end = Clock::now() + kDeadline;
      for (int r = 0; r < kReaders; ++r) {  // the readers are in before the first append
        while (access(ready(r).c_str(), F_OK) != 0) {
          if (Clock::now() > end) return 2;
          usleep(1000);
        }
      }
      while (d3open(table.c_str()) < 0) {  // the open takes the header byte too
        if (Clock::now() > end) return 2;
      }
      if (w == 2) {
        // This one appends in rounds, so that others append between them. A round that
        // failed (the header still held after the retries) wrote none of its records: they
        // are gathered again from the first one that no round wrote.
        int32_t written_to = d3recno();
        int confirmed = 0;  // the last of its records that a round wrote
        while (confirmed < kEach) {
          int seq = confirmed + 1;
          for (; seq <= kEach; ++seq) {
            fill_record(d3record(), w, seq);
            const int appended_ok = d3append();
            if (d3recno() != written_to) {  // a round ran and wrote up to this record
              written_to = d3recno();
              confirmed = seq;
            }
            if (appended_ok != 0) break;
            if (seq % 97 == 0) break;  // rounds of all sizes
          }
          if (d3flush() == 0 && d3recno() != written_to) {
            written_to = d3recno();
            confirmed = std::min(seq, kEach);
          }
          appended[w] = confirmed;
          if (Clock::now() > end) return 3;
        }
        return 0;
      }
      // The one to be killed appends until it is.
      const int last = kill_first && w == 1 ? 99999999 : kEach;
      for (int seq = 1; seq <= last; ++seq) {
        // Half-way, the last appender waits until every reader has read records: the reads
        // go on beside appends however the machine schedules the processes.
        if (w == kAppenders && seq == kEach / 2) {
          for (int r = 0; r < kReaders; ++r) {
            while (read_along[r] == 0) {
              if (Clock::now() > end) return 8;
              usleep(1000);
            }
          }
        }
        fill_record(d3record(), w, seq);
        while (d3write(0) != 0) {  // the header still held after the retries: nothing done
          if (Clock::now() > end) return 3;
        }
        appended[w] = seq;
      }
      return 0;
    }));
  }
  // Readers go through every record again and again, one forwards, one backwards, until the
  // appenders are done, and then once more.
  for (int r = 0; r < kReaders; ++r) {
    readers.push_back(in_child([&, r] {
      const auto end = Clock::now() + kDeadline;
      while (d3open(table.c_str()) < 0) {
        if (Clock::now() > end) return 2;
      }
      spit(ready(r), "");
      long reads = 0;
      for (bool last_pass = false;;) {
        last_pass = access(done_flag.c_str(), F_OK) == 0;
        int32_t count = d3reccount();
        int last_seq[10] = {};
        for (int32_t i = 1; i <= count; ++i) {
          int32_t n = r == 0 ? i : count + 1 - i;
          int read;
          // -1: another reader held the byte past the retries. A record whose flag is still
          // the end-of-file byte is the first of a round under way (its flag goes over that
          // byte last, for readers that stop there): read again.
          while ((read = d3read(n)) == -1 || (read == 0 && d3record()[0] == kFileEnd)) {
            if (Clock::now() > end) return 3;
          }
          // The killed appender may die with its last record written and not yet counted
          // in the header. Counted by the file's length, that record is the last on file
          // until an append after it counts it; a table opened before that (an appender
          // opening late) is cut back to the header's count, and the record is gone. It
          // was never appended, and only it can go so: the appends of the others are all
          // checked on file at the end.
          if (read == 1 && kill_sent != 0 && n == count) continue;
          if (read != 0) return 4;  // a counted record that is not there
          (void)d3unlock(n);
          int writer = 0, seq = 0;
          if (!parse_record(d3record(), &writer, &seq)) return 5;  // torn
          // Each writer's records appear in the order it appended them.
          if (r == 0 ? seq <= last_seq[writer] : last_seq[writer] != 0 && seq >= last_seq[writer]) {
            return 6;
          }
          last_seq[writer] = seq;
          ++reads;
          if (!last_pass) read_along[r] = read_along[r] + 1;
        }
        if (last_pass) {
          spit(scratch.path("reads" + std::to_string(r)), std::to_string(reads));
          return 0;
        }
        if (Clock::now() > end) return 7;
      }
    }));
  }
  int killed_after = 0;
  if (kill_first) {
    // Once it has appended a drawn number of records, at whatever step of an append it is.
    std::mt19937 random(20261221);
    const int target = 100 + static_cast<int>(random() % 900);
    const auto end = Clock::now() + kDeadline;
    while (appended[1] < target && Clock::now() < end) usleep(50);
    EXPECT_GE(appended[1], target) << "the appender to be killed never got there (a hang)";
    kill_sent = 1;
    kill(appenders[0], SIGKILL);
    killed_after = appended[1];
    EXPECT_EQ(wait_for(appenders[0]), 128 + SIGKILL);
    appenders.erase(appenders.begin());
  }
  for (pid_t pid : appenders) EXPECT_EQ(wait_for(pid), 0) << "appender";
  spit(done_flag, "");
  for (pid_t pid : readers) EXPECT_EQ(wait_for(pid), 0) << "reader";

  // Every append once, numbered consecutively, each writer's in its order; of the killed
  // one's, those before the kill (and perhaps the one it was writing, if it was whole).
  reset_engine(&os_posix);
  ASSERT_GE(d3open(table.c_str()), 0);
  const int32_t count = d3reccount();
  EXPECT_EQ(header_count(table), count);
  int next_seq[10] = {};
  for (int w = 1; w <= kAppenders; ++w) next_seq[w] = 1;
  for (int32_t n = 1; n <= count; ++n) {
    ASSERT_EQ(d3read(n), 0);
    int writer = 0, seq = 0;
    ASSERT_TRUE(parse_record(d3record(), &writer, &seq)) << "record " << n;
    ASSERT_EQ(seq, next_seq[writer]++) << "record " << n;
  }
  for (int w = kill_first ? 2 : 1; w <= kAppenders; ++w) EXPECT_EQ(next_seq[w], kEach + 1) << w;
  if (!kill_first) {
    EXPECT_EQ(count, kAppenders * kEach);
  } else {
    EXPECT_GE(next_seq[1] - 1, killed_after);  // every append it finished is there
    EXPECT_LE(next_seq[1] - 1, killed_after + 1);
  }
  reset_engine(&os_posix);
  for (int r = 0; r < kReaders; ++r) {
    EXPECT_GT(read_along[r], 0) << "reader " << r << " read nothing while the appends went on";
  }
  munmap(const_cast<int*>(appended), kShared);
  long reads = 0;
  for (int r = 0; r < kReaders; ++r)
    reads += std::atol(slurp(scratch.path("reads" + std::to_string(r))).c_str());
  std::printf("%d appends by %d processes while %d read %ld records along%s\n", count, kAppenders,
              kReaders, reads,
              kill_first ? (", one appender killed after " + std::to_string(killed_after) +
                            " appends, " + std::to_string(next_seq[1] - 1) + " on file")
                               .c_str()
                         : "");
}

TEST(Sharing, AppendersAndReadersTogetherNeverSeeATornOrLostRecord) {
  soak(false);
}
TEST(Sharing, AnAppenderKilledMidwayLeavesTheOthersWhole) {
  soak(true);
}

// Another program on the table: lock_holder.py holding a byte range until told to let go.
class OtherProgram {
 public:
  OtherProgram(const std::string& table, int64_t offset, int64_t length, const char* how) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl("/usr/bin/python3", "python3", RELIABILITY_SOURCE_DIR "/lock_holder.py", table.c_str(),
            std::to_string(offset).c_str(), std::to_string(length).c_str(), how, nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    held_ = read_line() == "locked";
  }
  ~OtherProgram() {
    let_go();
    close(from_);
    wait_for(pid_);
  }
  bool held() const { return held_; }
  // Tells it to release, and returns once it has.
  void let_go() {
    if (to_ < 0) return;
    if (write(to_, "\n", 1) != 1) {
    }
    close(to_);
    to_ = -1;
    read_line();
  }

 private:
  std::string read_line() {
    std::string line;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool held_ = false;
};

constexpr int64_t kHeaderByte = 1000000000;

class OtherProgramLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    table = make_table(scratch);
    waits = 0;
    on_wait = nullptr;
    counting = os_posix;
    counting.wait_next_second = [] {
      ++waits;
      if (on_wait) on_wait();
      os_posix.wait_next_second();
    };
    os_ops = &counting;
    ASSERT_GE(d3open(table.c_str()), 0);
    for (int n = 1; n <= 3; ++n) {
      fill_record(d3record(), 1, n);
      ASSERT_EQ(d3write(0), 0);
    }
    ASSERT_EQ(d3close(), 0);
    file_name = table;
    for (char& c : file_name) c = ascii_upper(c);
  }
  void TearDown() override {
    reset_engine(&os_posix);
    os_ops = &os_posix;
    on_wait = nullptr;
  }

  // Runs f with the engine's output captured; returns the output and how long f took.
  template <class F>
  std::string timed(F&& f, double* seconds) {
    return output_of([&] {
      auto start = Clock::now();
      f();
      *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
  }

  ScratchDir scratch;
  std::string table;
  std::string file_name;  // as the engine reports it
  // The real OS with the engine's waits for a later second counted; on_wait, when set, runs
  // as each wait begins.
  OsOps counting{};
  static inline int waits = 0;
  static inline std::function<void()> on_wait;
};

TEST_F(OtherProgramLocks, HeaderHeldThroughTheRetriesFailsTheOpenUntilLetGo) {
  OtherProgram other(table, kHeaderByte, 1, "ofd");
  ASSERT_TRUE(other.held());
  double seconds = 0;
  std::string out = timed([&] { EXPECT_EQ(d3open(table.c_str()), -1); }, &seconds);
  EXPECT_EQ(out, "\nERROR: File header already in use, file\n" + file_name + "\n");
  EXPECT_EQ(waits, 2);  // two retries, each once the clock shows a later second
  EXPECT_GE(seconds, 1.0);
  other.let_go();
  EXPECT_GE(d3open(table.c_str()), 0);
  EXPECT_EQ(d3reccount(), 3);
}

TEST_F(OtherProgramLocks, HeaderLetGoDuringTheRetriesLetsTheOpenThrough) {
  OtherProgram other(table, kHeaderByte, 1, "lockf");
  ASSERT_TRUE(other.held());
  on_wait = [&] { other.let_go(); };  // while the first retry waits
  double seconds = 0;
  std::string out = timed([&] { EXPECT_GE(d3open(table.c_str()), 0); }, &seconds);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(d3reccount(), 3);
}

TEST_F(OtherProgramLocks, HeaderHeldFailsAnAppendWithNothingWrittenUntilLetGo) {
  ASSERT_GE(d3open(table.c_str()), 0);
  const std::string before = slurp(table);
  OtherProgram other(table, kHeaderByte, 1, "lockf");
  ASSERT_TRUE(other.held());
  fill_record(d3record(), 1, 4);
  double seconds = 0;
  std::string out = timed([&] { EXPECT_EQ(d3write(0), -1); }, &seconds);
  EXPECT_EQ(out, "\nERROR: File header already in use, file\n" + file_name + "\n");
  EXPECT_EQ(waits, 2);
  EXPECT_GE(seconds, 1.0);
  EXPECT_EQ(slurp(table), before);
  other.let_go();
  EXPECT_EQ(d3write(0), 0);
  EXPECT_EQ(d3reccount(), 4);
  EXPECT_EQ(header_count(table), 4);
}

TEST_F(OtherProgramLocks, RecordHeldFailsItsReadOnlyUntilLetGo) {
  ASSERT_GE(d3open(table.c_str()), 0);
  OtherProgram other(table, kHeaderByte + 2, 1, "ofd");
  ASSERT_TRUE(other.held());
  double seconds = 0;
  std::string out = timed([&] { EXPECT_EQ(d3read(2), -1); }, &seconds);
  EXPECT_EQ(out, "\nERROR: Record already in use, file\n" + file_name + "\n");
  EXPECT_EQ(waits, 2);
  EXPECT_GE(seconds, 1.0);
  EXPECT_EQ(d3read(3), 0);  // the other records are free
  other.let_go();
  ASSERT_EQ(d3read(2), 0);
  int writer = 0, seq = 0;
  EXPECT_TRUE(parse_record(d3record(), &writer, &seq));
  EXPECT_EQ(seq, 2);
}

TEST_F(OtherProgramLocks, QordanAppendingUnderAHeldHeaderFailsWithTheReportAndStatus1) {
  // The data comes through a FIFO, so the conversion waits, its first 100 records on file,
  // while another program takes the header byte; then the rest arrives.
  const Source source = make_source(300, 12);
  spit(scratch.path("conv.hdr"), source.hdr);
  ASSERT_EQ(mkfifo(scratch.path("conv.dta").c_str(), 0644), 0);
  RunResult run;
  std::thread converter([&] { run = run_program({QORDAN_PATH, "conv"}, scratch.dir); });
  const std::string data = source.dta();
  const size_t first_part = 100 * 65;
  int fifo = open(scratch.path("conv.dta").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(write(fifo, data.data(), first_part), static_cast<ssize_t>(first_part));
  const std::string converted = scratch.path("CONV.DBF");
  if (!wait_for_size(converted, dbf_header_length(4) + first_part + 1)) {
    close(fifo);
    converter.join();
    FAIL() << "the first 100 records never reached the table\n" << run.out;
  }
  {
    OtherProgram other(converted, kHeaderByte, 1, "ofd");
    ASSERT_TRUE(other.held());
    ASSERT_EQ(write(fifo, data.data() + first_part, data.size() - first_part),
              static_cast<ssize_t>(data.size() - first_part));
    close(fifo);
    converter.join();
  }
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("\nERROR: File header already in use, file\nCONV.DBF\n"
                         "\nError occurred during conversion.\n"),
            std::string::npos)
      << run.out;
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(converted, source, &kept), "");
  EXPECT_EQ(kept, 100);
}

// A table in use is never replaced: qordan's mode of creation replaces a table only when no
// one holds its in-use mark or a lock byte, and never leaves it half-made or doubled.

constexpr const char* kRefused = "\nERROR: Unable to access file\nCUST.DBF\n";

// A run refused because the table is in use: exit status 1 with the report.
void expect_refused(const RunResult& run) {
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find(std::string(kRefused) + "\nError occurred during conversion.\n"),
            std::string::npos)
      << run.out;
}

TEST(TableInUse, TwoRunsStartedTogetherLeaveOneCopyOfTheData) {
  const Source source = make_source(20000, 30);
  int refused = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ScratchDir scratch;
    write_source(scratch.dir, "cust", source);
    RunResult runs[2];
    std::thread first([&] { runs[0] = run_program({QORDAN_PATH, "cust"}, scratch.dir); });
    runs[1] = run_program({QORDAN_PATH, "cust"}, scratch.dir);
    first.join();
    // Both converted one after the other, or one was refused while the other converted.
    for (int i = 0; i < 2; ++i) {
      if (runs[i].status != 0) {
        expect_refused(runs[i]);
        EXPECT_EQ(runs[1 - i].status, 0) << runs[1 - i].out;
        ++refused;
      }
    }
    int32_t kept = -1;
    EXPECT_EQ(check_with_engine(scratch.path("CUST.DBF"), source, &kept), "");
    EXPECT_EQ(kept, static_cast<int32_t>(source.records.size()));
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"CUST.DBF", "CUST.cpg", "cust.dta", "cust.hdr"}));
  }
  std::printf("%d of 4 rounds had one run refused\n", refused);
}

TEST(TableInUse, ARunStartedWhileAnotherConvertsIsRefused) {
  // The first run's data comes through a FIFO, so that it waits mid-way with its table open;
  // the second converts CUST.hdr and CUST.dta, whose table is the same CUST.DBF.
  ScratchDir scratch;
  const Source source = make_source(3000, 31);
  write_source(scratch.dir, "CUST", make_source(10, 35));
  scratch.write("cust.hdr", source.hdr);
  ASSERT_EQ(mkfifo(scratch.path("cust.dta").c_str(), 0644), 0);
  RunResult first;
  std::thread converting([&] { first = run_program({QORDAN_PATH, "cust"}, scratch.dir); });
  int fifo = open(scratch.path("cust.dta").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  const std::string data = source.dta();
  const size_t first_part = 1000 * 65;
  ASSERT_EQ(write(fifo, data.data(), first_part), static_cast<ssize_t>(first_part));
  const std::string table = scratch.path("CUST.DBF");
  // The table under its name is in use from the first: the first run holds its mark.
  if (!wait_for_size(table, 1)) {
    close(fifo);
    converting.join();
    FAIL() << "the first run never made its table\n" << first.out;
  }

  expect_refused(run_program({QORDAN_PATH, "CUST"}, scratch.dir));

  ASSERT_EQ(write(fifo, data.data() + first_part, data.size() - first_part),
            static_cast<ssize_t>(data.size() - first_part));
  close(fifo);
  converting.join();
  EXPECT_EQ(first.status, 0) << first.out;
  int32_t kept = -1;
  EXPECT_EQ(check_with_engine(table, source, &kept), "");
  EXPECT_EQ(kept, static_cast<int32_t>(source.records.size()));
}

TEST(TableInUse, ATableAnotherProgramHoldsIsLeftWhole) {
  struct Case {
    const char* what;
    int64_t offset;
    int64_t length;
    const char* how;
  } cases[] = {
      {"header byte", kHeaderByte, 1, "ofd"},
      {"record byte", kHeaderByte + 2, 1, "lockf"},
      {"whole file", kHeaderByte, kHeaderByte, "ofd"},
      {"in-use mark", 4000000000, 1, "shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    const Source old_source = make_source(30, 32);
    write_source(scratch.dir, "cust", old_source);
    ASSERT_EQ(run_program({QORDAN_PATH, "cust"}, scratch.dir).status, 0);
    const std::string table = scratch.path("CUST.DBF");
    const std::string old_table = slurp(table);
    write_source(scratch.dir, "cust", make_source(50, 33));
    {
      OtherProgram other(table, c.offset, c.length, c.how);
      ASSERT_TRUE(other.held());
      expect_refused(run_program({QORDAN_PATH, "cust"}, scratch.dir));
      EXPECT_EQ(slurp(table), old_table);
      EXPECT_EQ(scratch.names(),
                (std::vector<std::string>{"CUST.DBF", "CUST.cpg", "cust.dta", "cust.hdr"}));
    }
    EXPECT_EQ(run_program({QORDAN_PATH, "cust"}, scratch.dir).status, 0);  // let go: replaced
    EXPECT_NE(slurp(table), old_table);
  }
}

TEST(TableInUse, TemporaryNamesLeftByEndedRunsAreClearedAndOneInUseIsLeftAlone) {
  // 999 files under the names runs killed before their rename leave (CUST.DBF.~1 to ~999),
  // one of them held in use by another program: the run converts, clears the leftovers and
  // leaves the one in use as it is, and so does the next run.
  ScratchDir scratch;
  const Source source = make_source(40, 36);
  write_source(scratch.dir, "cust", source);
  for (int n = 1; n <= 999; ++n) scratch.write("CUST.DBF.~" + std::to_string(n), "left over");
  scratch.write("CUST.DBF.~500", "in use by another program");
  {
    OtherProgram other(scratch.path("CUST.DBF.~500"), 4000000000, 1, "shared");
    ASSERT_TRUE(other.held());
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      RunResult converted = run_program({QORDAN_PATH, "cust"}, scratch.dir);
      EXPECT_EQ(converted.status, 0) << converted.out;
      int32_t kept = -1;
      EXPECT_EQ(check_with_engine(scratch.path("CUST.DBF"), source, &kept), "");
      EXPECT_EQ(kept, static_cast<int32_t>(source.records.size()));
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"CUST.DBF", "CUST.DBF.~500",
                                                           "CUST.cpg", "cust.dta", "cust.hdr"}));
      EXPECT_EQ(scratch.read("CUST.DBF.~500"), "in use by another program");
    }
  }
}

TEST(TableInUse, ARunThatFailsBeforeItsTableIsWholeLeavesTheOldOne) {
  // Too few descriptors for the new table: for each limit the run converts, or fails and
  // leaves the old table as it was, with nothing of its own left behind.
  int refused_a_new_table = 0;
  for (rlim_t limit = 3; limit <= 10; ++limit) {
    SCOPED_TRACE(limit);
    ScratchDir scratch;
    const std::string old_table = "the table of an earlier run\n";
    scratch.write("CUST.DBF", old_table);
    const Source source = make_source(20, 34);
    write_source(scratch.dir, "cust", source);
    RunResult run = run_program({QORDAN_PATH, "cust"}, scratch.dir, "", [limit] {
      struct rlimit few = {limit, limit};
      setrlimit(RLIMIT_NOFILE, &few);
    });
    if (run.status == 127) continue;  // too few even to start the program
    std::vector<std::string> names = scratch.names();
    // The code-page file comes with the new table, never beside the old one.
    const bool code_page_file = std::erase(names, "CUST.cpg") > 0;
    EXPECT_EQ(names, (std::vector<std::string>{"CUST.DBF", "cust.dta", "cust.hdr"}));
    if (run.status == 0) {
      EXPECT_TRUE(code_page_file);
      int32_t kept = -1;
      EXPECT_EQ(check_with_engine(scratch.path("CUST.DBF"), source, &kept), "");
    } else if (run.out.find("\nERROR: Creating File\nCUST.DBF\n") != std::string::npos) {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_EQ(scratch.read("CUST.DBF"), old_table) << run.out;
      EXPECT_FALSE(code_page_file);
      ++refused_a_new_table;
    } else if (scratch.read("CUST.DBF") != old_table) {
      // A failure after the new table took its name (the data file, or the sanitizers'
      // own files, short of a descriptor): the new table is whole.
      int32_t kept = -1;
      EXPECT_EQ(check_with_engine(scratch.path("CUST.DBF"), source, &kept), "") << run.out;
    }
  }
  EXPECT_GT(refused_a_new_table, 0);  // some limit let the data file open, but not the table
}

}  // namespace
