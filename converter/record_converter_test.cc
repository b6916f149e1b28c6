#include "converter/record_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/d3batch.h"
#include "engine/engine.h"
#include "engine/os.h"
#include "tests/support/engine_support.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_console.h"

namespace {

std::string upper(std::string path) {
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

TEST(PlaceFields, FollowsTheTablesOwnOffsetsAndLengths) {
  // The header says a date of 6 and a numeric of 25; the table holds 8 and 19.
  FieldTable header{};
  header.fields[0] = field("WHEN", 'D', 6);
  header.fields[1] = field("AMOUNT", 'N', 25);
  header.fields[2] = field("CODE", 'C', 3);
  header.field_count = 3;
  header.record_size = 34;
  FieldDef table_fields[3] = {field("WHEN", 'D', 8, 0, 1), field("AMOUNT", 'N', 19, 0, 9),
                              field("CODE", 'C', 3, 0, 28)};
  DataFile table{};
  table.fields = table_fields;
  table.field_count = 3;
  table.record_length = 31;

  RecordPlacement placement = place_fields(header, table);
  ASSERT_EQ(placement.count, 3);
  const char data[] =
      "201912"
      "1234567890123456789012345"
      "abc"
      "\r";
  char record[32];
  memset(record, '*', sizeof record);
  record[0] = ' ';
  fill_record(placement, data, record);
  // The date keeps its leading bytes; the number does not fit 19 bytes.
  EXPECT_EQ(std::string(record, 31), " 201912  *******************abc");
  EXPECT_EQ(record[31], '*');  // nothing past the record
}

TEST(PlaceFields, NeverReachesPastTheRecord) {
  FieldTable header{};
  header.fields[0] = field("A", 'C', 200);
  header.field_count = 1;
  header.record_size = 200;
  FieldDef table_fields[1] = {field("A", 'C', 200, 0, 150)};  // an offset the length contradicts
  DataFile table{};
  table.fields = table_fields;
  table.field_count = 1;
  table.record_length = 160;
  RecordPlacement placement = place_fields(header, table);
  ASSERT_EQ(placement.count, 1);
  EXPECT_LE(placement.copies[0].to + placement.copies[0].to_length, 160);
}

TEST(FitNumber, RightAlignsWhatFitsAndStarsWhatDoesNot) {
  struct Case {
    const char* value;  // the header's bytes
    int to_length;
    const char* field;  // the table's bytes
  } const cases[] = {
      {"   1234567.89", 10, "1234567.89"},
      {"          1234567.89    ", 19, "         1234567.89"},
      {"-42.00                  ", 19, "             -42.00"},
      {"                        ", 19, "                   "},  // an empty value stays empty
      {"12345678901234567890", 19, "*******************"},
      {"  1234567890123456789 ", 19, "1234567890123456789"},  // exactly the width
      {"- 4 2", 3, "***"},                                    // blanks inside are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char field[32];
    memset(field, '#', sizeof field);
    fit_number_into(c.value, static_cast<int>(strlen(c.value)), field, c.to_length);
    EXPECT_EQ(std::string(field, static_cast<size_t>(c.to_length)), c.field);
    EXPECT_EQ(field[c.to_length], '#');
  }
}

TEST(FitNumber, AValueThatFitsAlreadyIsCopiedAsFittingWouldMakeIt) {
  // Values that end their field with blanks in the bytes cut off take the short way; the
  // others are fitted. Either way the bytes are fit_number_into's.
  const struct {
    const char* value;
    int to_length;
  } cases[] = {
      {"                    -42.00", 19},  // 7 bytes cut, all blanks
      {"      12345678901234567.8", 19},   // 6 bytes cut, all blanks, the field full
      {"     x12345678901234567.8", 19},   // a byte cut that is not a blank
      {"          -42.00  ", 12},          // blanks at the end
      {"                        1.5", 3},  // 24 bytes cut: the long way round the blanks
      {"  7", 2},                          // a field shorter than 8
      {"  77", 1},                         // too long even so
      {"                         ", 19},   // no value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const int length = static_cast<int>(strlen(c.value));
    RecordPlacement placement{};
    placement.copies[0] = FieldCopy{0, length, 1, c.to_length, true};
    placement.count = 1;
    char record[40];
    memset(record, '#', sizeof record);
    fill_record(placement, c.value, record);
    char fitted[40];
    memset(fitted, '#', sizeof fitted);
    fit_number_into(c.value, length, fitted + 1, c.to_length);
    EXPECT_EQ(std::string(record, sizeof record), std::string(fitted, sizeof fitted));
  }
}

TEST(PlaceFields, FitsOnlyNumbersTheTableHoldsInFewerBytes) {
  // Widths equal to the table's are copied as they are, whatever their alignment.
  FieldTable header{};
  header.fields[0] = field("A", 'N', 6);
  header.fields[1] = field("B", 'N', 22);
  header.fields[2] = field("C", 'C', 22);
  header.field_count = 3;
  header.record_size = 50;
  FieldDef table_fields[3] = {field("A", 'N', 6, 0, 1), field("B", 'N', 19, 0, 7),
                              field("C", 'C', 22, 0, 26)};
  DataFile table{};
  table.fields = table_fields;
  table.field_count = 3;
  table.record_length = 48;
  RecordPlacement placement = place_fields(header, table);
  const std::string data =
      "12.5  "
      "-42.00                "
      "left text             "
      "\r";
  char record[48];
  record[0] = ' ';
  fill_record(placement, data.data(), record);
  EXPECT_EQ(std::string(record, 48), " 12.5               -42.00left text             ");
}

// The engine's clock in these tests is the scripted console's: the gathered records' wait is
// then measured on the clock the script moves, never on the machine's (a slow or busy machine
// would otherwise let a wait run out between two scripted reads). Rounds are not held back
// for the first milliseconds of a second, which that clock, moved only by the script, would
// never leave.
const ScriptedConsole* clock_source = nullptr;

int64_t scripted_now_ns() {
  return clock_source ? static_cast<int64_t>(clock_source->clock_ms) * 1000000 : 0;
}

class ConvertRecords : public testing::Test {
 protected:
  void SetUp() override {
    engine_before_ = os_ops;
    engine_ops_ = *os_ops;
    engine_ops_.now_ns = scripted_now_ns;
    os_ops = &engine_ops_;
    single_appends_before_ = batch_as_single_appends;
    batch_as_single_appends = true;
    base_ = dir_.path("db");
    table_.fields[0] = field("NAME", 'C', 4);
    table_.field_count = 1;
    table_.record_size = 4;
  }
  void TearDown() override {
    close_left_open(&left_open_);
    EXPECT_EQ(d3current(), nullptr);  // nothing open but what the conversion said
    os_ops = engine_before_;
    batch_as_single_appends = single_appends_before_;
    clock_source = nullptr;
  }

  // A data file of `count` records "r001".."rNNN", each with its extra byte.
  void write_records(int count) {
    std::ofstream data(base_ + ".dta", std::ios::binary);
    for (int i = 1; i <= count; ++i) {
      char record[16];
      snprintf(record, sizeof record, "r%03d\r", i);
      data << record;
    }
  }

  RunOutcome convert(ScriptedConsole& console, std::string* printed) {
    RunOutcome result = RunOutcome::failed;
    clock_source = &console;
    *printed = printed_with_reports([&](FILE* out) {
      result = convert_records_with(Conversion{base_.c_str(), &table_, &console, out, nullptr},
                                    &left_open_);
    });
    return result;
  }

  int records_in_table() {
    std::ifstream table(dir_.path("DB.DBF"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8) return -1;
    return static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
  }

  std::string converting() const { return "\nConverting " + base_ + ".dta\n"; }

  const OsOps* engine_before_ = nullptr;
  OsOps engine_ops_{};
  bool single_appends_before_ = false;
  ScratchDir dir_;
  std::string base_;
  FieldTable table_{};
  LeftOpen left_open_;
};

TEST_F(ConvertRecords, LooksForKeysAfterTheFirstRecordThenAtThePace) {
  write_records(100);
  ScriptedConsole console;
  console.chunk = 5;    // one record a read: a pass of the loop a record
  console.step_ms = 5;  // one reading per pass: a pace of 20 ms is every fourth record
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
  EXPECT_EQ(console.polls, 25);
  EXPECT_NE(left_open_.data_file, nullptr);  // both left open, as the program ends with them
  EXPECT_GE(left_open_.table, 0);
  EXPECT_EQ(console.mode_changes, 2);
  EXPECT_EQ(records_in_table(), 100);
  std::string counts;
  for (int i = 0; i <= 100; ++i) counts += "\rRecord " + std::to_string(i);
  EXPECT_EQ(printed, converting() + counts);
}

TEST_F(ConvertRecords, EscThenYWaitingFromTheStartAbortsAfterTheFirstRecord) {
  write_records(50);
  ScriptedConsole console;  // a clock that stands still: only the first poll is due
  console.keys = {27, 'y'};
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::aborted);
  EXPECT_EQ(console.polls, 1);
  EXPECT_EQ(printed, converting() + "\rRecord 0\nAbort conversion (Y/N)? ");
  EXPECT_EQ(records_in_table(), 1);
  EXPECT_EQ(d3current(), nullptr);  // the table was closed
  EXPECT_EQ(left_open_.table, -1);
  EXPECT_EQ(left_open_.data_file, nullptr);
}

TEST_F(ConvertRecords, EscThenAnotherKeyGoesOnOtherKeysAreDropped) {
  write_records(5);
  ScriptedConsole console;
  console.step_ms = kPaceMs;  // a poll after every record
  console.keys = {'x', 27, 'n', 27, 'Y'};
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::aborted);
  EXPECT_EQ(printed, converting() +
                         "\rRecord 0\rRecord 1\nAbort conversion (Y/N)? \n"
                         "\rRecord 2\nAbort conversion (Y/N)? ");
  EXPECT_EQ(records_in_table(), 3);
}

TEST_F(ConvertRecords, KeysReadAheadAreTakenOneAfterEachRecord) {
  // One poll (the clock stands still) finds every key: 'a' goes after record 1, Esc x after
  // record 2 asks and goes on, Esc Y after record 3 aborts.
  write_records(5);
  ScriptedConsole console;
  console.keys = {'a', 27, 'x', 27, 'Y'};
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::aborted);
  EXPECT_EQ(console.polls, 1);
  EXPECT_EQ(printed, converting() +
                         "\rRecord 0\rRecord 1\nAbort conversion (Y/N)? \n"
                         "\rRecord 2\nAbort conversion (Y/N)? ");
  EXPECT_EQ(records_in_table(), 3);
}

TEST_F(ConvertRecords, EndOfInputAfterTheQuestionGoesOn) {
  write_records(3);
  ScriptedConsole console;
  console.keys = {27};
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
  EXPECT_EQ(printed,
            converting() + "\rRecord 0\nAbort conversion (Y/N)? \n\rRecord 1\rRecord 2\rRecord 3");
}

TEST_F(ConvertRecords, RecordsReadAlreadyGoInRunsWithOneLookAtTheClockARun) {
  write_records(100);  // read in one go
  ScriptedConsole console;
  console.step_ms = 5;
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
  // The first record alone (the pace is due), the other 99 in one run, then the end.
  EXPECT_EQ(console.clock_ms, 1000 + 3 * 5u);
  EXPECT_EQ(console.polls, 1);
  std::string counts;
  for (int i = 0; i <= 100; ++i) counts += "\rRecord " + std::to_string(i);
  EXPECT_EQ(printed, converting() + counts);  // every count still written
  EXPECT_EQ(records_in_table(), 100);
}

TEST_F(ConvertRecords, OnATerminalShowsPacedCountsOfTheRecordsOnFileAndTheLast) {
  const struct {
    int32_t round;
    const char* printed;
  } cases[] = {
      {3, "\rRecord 0\rRecord 3\rRecord 6\rRecord 9\rRecord 10"},
      // Records still gathered are not shown: the rounds of 4 put 4 and 8 on file.
      {4, "\rRecord 0\rRecord 4\rRecord 8\rRecord 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.round);
    write_records(10);
    batch_record_limit = c.round;
    ScriptedConsole console;
    console.terminal = true;
    console.chunk = 5;    // one record a read: a pass of the loop a record
    console.step_ms = 7;  // paced at the passes 0, 3, 6 and 9
    std::string printed;
    EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
    batch_record_limit = kBatchRecords;
    EXPECT_EQ(printed, converting() + c.printed);
    close_left_open(&left_open_);
  }
}

TEST_F(ConvertRecords, TheQuestionWaitsWithTheRecordsSoFarInTheTable) {
  write_records(5);
  ScriptedConsole console;
  console.step_ms = kPaceMs;
  console.keys = {27, 'n', 'x', 27, 'y'};
  std::vector<int> counted;
  console.seen = [&](const char* what) {
    if (std::string(what) == "key") counted.push_back(records_in_table());
  };
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::aborted);
  // Read after records 1, 1, 2, 3 and 3: each Esc finds the records gathered, each answer
  // is waited for with them on file.
  EXPECT_EQ(counted, (std::vector<int>{0, 1, 1, 1, 3}));
  EXPECT_EQ(records_in_table(), 3);
}

// Standard output and the table as a loop of one record at a time makes them: a pass per
// data record read (a skipped record's pass shows the same count again), the count before
// each, and the records that are not skipped, up to the end mark.
TEST_F(ConvertRecords, SkippedAndEndMarkedRecordsAsOneAtATimeWhateverTheLayoutAndTheReads) {
  std::string alternating;  // more skipped records in one run than the counter line keeps
  for (int i = 0; i < 3000; ++i) alternating += i % 2 == 0 ? 'k' : 's';
  const struct {
    const char* name;
    std::string kinds;  // k kept, s skipped (0xFE), e the end mark (0x5C)
  } patterns[] = {
      {"plain", "kkkkkkkk"},
      {"skips", "skkssskksk"},
      {"end mark", "kkskekk"},
      {"end mark first", "ekk"},
      {"alternating", alternating},
      // Counts past 9, 99, 999 and 9999, and a count repeated at the end of a decade.
      {"many", std::string(10050, 'k')},
      {"a skip after the tenth", std::string(20, 'k') + "s" + std::string(15, 'k')},
  };
  // The table's layout: the data record one byte along (built in bulk), or a numeric field
  // that is fitted (field by field).
  const struct {
    const char* name;
    char type;
  } layouts[] = {{"bulk", 'C'}, {"field by field", 'N'}};
  for (const auto& layout : layouts) {
    for (const auto& pattern : patterns) {
      for (size_t chunk : {size_t{0}, size_t{21}, size_t{5}}) {
        SCOPED_TRACE(std::string(layout.name) + ", " + pattern.name + ", reads of " +
                     std::to_string(chunk));
        table_.fields[0] = field("NAME", layout.type, layout.type == 'N' ? 20 : 4);
        table_.record_size = table_.fields[0].width;
        const size_t size = static_cast<size_t>(table_.record_size) + 1;
        std::string data, records, counts;
        int count = 0;
        bool ended = false;
        for (size_t i = 0; i < pattern.kinds.size(); ++i) {
          const size_t width = static_cast<size_t>(table_.record_size);
          std::string value = std::to_string((i + 1) % 1000);  // fits the narrowest field
          value = std::string(width - value.size(), ' ') + value;
          const char kind = pattern.kinds[i];
          value[0] = kind == 's' ? '\xfe' : kind == 'e' ? '\x5c' : value[0];
          data += value + "\r";
          if (ended) continue;
          counts += "\rRecord " + std::to_string(count);
          if (kind == 'e') ended = true;
          if (kind != 'k') continue;
          ++count;
          records += " " + (layout.type == 'N' ? value.substr(size - 1 - 19) : value);
        }
        if (!ended) counts += "\rRecord " + std::to_string(count);
        std::ofstream(base_ + ".dta", std::ios::binary) << data;
        ScriptedConsole console;
        console.chunk = chunk;
        std::string printed;
        EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
        EXPECT_EQ(printed, converting() + counts);
        EXPECT_EQ(records_in_table(), count);
        std::ifstream table(dir_.path("DB.DBF"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.substr(std::min(bytes.size(), size_t{65})), records + "\x1a");
        EXPECT_EQ(console.data_waits, 0);  // a regular file is read without a look first
        close_left_open(&left_open_);
      }
    }
  }
}

TEST_F(ConvertRecords, NoCountIsWrittenWhereStandardOutputIsTheNullDevice) {
  write_records(40);
  ScriptedConsole console;
  console.discarded = true;
  console.keys = {27, 'n'};
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
  EXPECT_EQ(printed, converting() + "\nAbort conversion (Y/N)? \n");
  EXPECT_EQ(records_in_table(), 40);
}

TEST_F(ConvertRecords, RecordsSplitAcrossReadsArePutTogether) {
  write_records(7);
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{5}, size_t{7}}) {
    SCOPED_TRACE(chunk);
    ScriptedConsole console;
    console.chunk = chunk;
    std::string printed;
    EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
    ASSERT_EQ(records_in_table(), 7);
    std::ifstream table(dir_.path("DB.DBF"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(65), " r001 r002 r003 r004 r005 r006 r007\x1a");
    (void)d3close();
  }
}

TEST_F(ConvertRecords, SlowInputSendsTheRecordsGatheredOnceTheyHaveWaited) {
  write_records(6);
  ScriptedConsole console;
  console.chunk = 10;  // two records a read
  // After records 2 and 6 the input keeps them waiting; after 4 more data comes at once.
  console.pauses_ms = {0, 1000, 0, 1000};
  std::vector<int> counted;
  console.seen = [&](const char* what) {
    if (std::string(what) == "read") counted.push_back(records_in_table());
  };
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::completed);
  // Records 3 and 4 are still gathered at the third read.
  EXPECT_EQ(counted, (std::vector<int>{0, 2, 2, 6}));
  EXPECT_EQ(records_in_table(), 6);
}

TEST_F(ConvertRecords, WhileInputStallsTheCountIsCurrentAndEscIsAnsweredAtOnce) {
  // Five records, then the data keeps away for a minute; Esc comes 100 ms into the wait and
  // the answer 100 ms later. On a terminal the count paced at 0 is brought to 5 first.
  const struct {
    int answer;
    RunOutcome outcome;
    const char* printed;
  } cases[] = {
      {'y', RunOutcome::aborted, "\rRecord 0\rRecord 5\nAbort conversion (Y/N)? "},
      {'n', RunOutcome::completed, "\rRecord 0\rRecord 5\nAbort conversion (Y/N)? \n\rRecord 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.answer));
    write_records(5);
    ScriptedConsole console;
    console.terminal = true;
    console.pauses_ms = {0, 60000};
    console.keys_at_ms = {{1100, 27}, {1200, c.answer}};
    std::vector<int> counted;
    console.seen = [&](const char* what) {
      if (std::string(what) == "key") counted.push_back(records_in_table());
    };
    std::string printed;
    EXPECT_EQ(convert(console, &printed), c.outcome);
    EXPECT_EQ(printed, converting() + c.printed);
    EXPECT_EQ(counted, (std::vector<int>{5, 5}));  // the question waits with them on file
    EXPECT_EQ(records_in_table(), 5);
    if (c.outcome == RunOutcome::aborted) {
      EXPECT_EQ(console.clock_ms, 1200u);  // not at 61000
    }
    close_left_open(&left_open_);
  }
}

TEST_F(ConvertRecords, WarnsOnceWhenTheTableGrowsLargerThanReadersTake) {
  // 65 header bytes, 5 a record and the end-of-file byte: 100 bytes hold 6 records.
  const std::string line =
      "qordan: warning: from record 7 on the table is larger than 100 bytes: readers that take "
      "files of at most 100 bytes stop short of its end\n";
  const struct {
    int records;
    std::string warnings;
  } cases[] = {{6, ""}, {7, line}, {10, line}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    write_records(c.records);
    ScriptedConsole console;
    RunOutcome outcome = RunOutcome::failed;
    std::string warnings;
    const std::string printed = printed_with_reports([&](FILE* out) {
      warnings = printed_by([&](FILE* to_warnings) {
        Conversion conversion{base_.c_str(), &table_, &console, out, to_warnings};
        conversion.large_table_bytes = 100;
        outcome = convert_records_with(conversion, &left_open_);
      });
    });
    EXPECT_EQ(outcome, RunOutcome::completed);
    EXPECT_EQ(warnings, c.warnings);
    std::string counts;  // standard output as ever
    for (int i = 0; i <= c.records; ++i) counts += "\rRecord " + std::to_string(i);
    EXPECT_EQ(printed, converting() + counts);
    close_left_open(&left_open_);
  }
}

TEST_F(ConvertRecords, AFailedReadKeepsTheRecordsBeforeItAndFails) {
  write_records(6);
  ScriptedConsole console;
  console.chunk = 10;
  console.fail_read = 3;  // after records 1 to 4
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::failed);
  EXPECT_EQ(records_in_table(), 4);
  EXPECT_NE(printed.find("\rRecord 4\nERROR: Reading from File\n" + base_ +
                         ".dta\n" + strerror(EIO) + "\n"),
            std::string::npos)
      << printed;
}

// A disk that takes bytes up to disk_end only: a write across it is cut there.
int64_t disk_end = 0;
const OsOps* disk_ops = nullptr;

int64_t write_within_disk(int fd, const void* bytes, size_t n, int64_t offset) {
  const int64_t fits = std::clamp<int64_t>(disk_end - offset, 0, static_cast<int64_t>(n));
  if (fits == 0 && n > 0) {
    errno = ENOSPC;
    return -1;
  }
  return disk_ops->write_at(fd, bytes, static_cast<size_t>(fits), offset);
}

int64_t write_parts_within_disk(int fd, const OsPart* parts, int count, int64_t offset) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.append(static_cast<const char*>(parts[i].bytes), parts[i].size);
  return write_within_disk(fd, bytes.data(), bytes.size(), offset);
}

TEST_F(ConvertRecords, AFailedRoundIsReportedRightAfterTheCountsOfTheRecordsItKept) {
  // Rounds of three records of 5 bytes from offset 65, on a disk that ends after the end byte
  // of record `fit`. Standard output is what appends one at a time would have written: the
  // counts up to the last record on file, then the report of the next.
  const struct {
    int fit;
  } cases[] = {{0}, {2}, {3}, {4}, {7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fit);
    write_records(9);
    OsOps full_disk = *os_ops;
    disk_ops = os_ops;
    disk_end = 65 + 5 * c.fit + 1;
    full_disk.write_at = write_within_disk;
    full_disk.write_parts_at = write_parts_within_disk;
    const OsOps* real = os_ops;
    batch_record_limit = 3;
    ScriptedConsole console;
    std::string printed;
    os_ops = &full_disk;
    const RunOutcome outcome = convert(console, &printed);
    os_ops = real;
    batch_record_limit = kBatchRecords;
    EXPECT_EQ(outcome, RunOutcome::failed);
    std::string counts;
    for (int i = 0; i <= c.fit; ++i) counts += "\rRecord " + std::to_string(i);
    EXPECT_EQ(printed, converting() + counts + "\nERROR: Writing to File\n" +
                           upper(dir_.path("DB.DBF")) + "\nRecord Number:\n" +
                           std::to_string(c.fit + 1) + "\n");
    EXPECT_EQ(records_in_table(), c.fit);
    close_left_open(&left_open_);
  }
}

TEST_F(ConvertRecords, MissingDataFileCreatesNoTable) {
  ScriptedConsole console;
  std::string printed;
  EXPECT_EQ(convert(console, &printed), RunOutcome::failed);
  EXPECT_EQ(printed, "");
  EXPECT_NE(access(dir_.path("DB.DBF").c_str(), F_OK), 0);
  EXPECT_EQ(console.mode_changes, 0);
  EXPECT_EQ(left_open_.table, -1);
  EXPECT_EQ(left_open_.data_file, nullptr);
}

}  // namespace
