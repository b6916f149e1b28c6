#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/memory.h"
#include "engine/test_support.h"

namespace {

// Counts this process's descriptors through Linux's /proc. The directory being listed holds a
// descriptor of its own, so a count means something only against another one taken the same way.
size_t open_descriptors() {
  size_t n = 0;
  for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
  return n;
}

class D3createTest : public EngineTest {
 protected:
  // Creates a table of these fields and returns its file's bytes.
  Bytes create(const std::vector<FieldDef>& fields, const char* name = "T") {
    std::string table = path(name);
    int16_t handle = -1;
    std::string out = output_of([&] {
      handle = d3create(table.c_str(), fields.data(), static_cast<int16_t>(fields.size()), 0);
    });
    // EXPECT, because ASSERT_GE returns without a value and cannot stand in a function that
    // returns Bytes. The captured report becomes the failure message.
    EXPECT_GE(handle, 0) << out;
    // The table is still open here. Its file name is in upper case whatever the case of the name
    // passed in.
    return read_file(path(upper(name) + ".DBF"));
  }
};

TEST_F(D3createTest, WritesHeaderDescriptorsAndEndBytes) {
  Bytes bytes = create({field("name", 'C', 20), field("qty", 'N', 5, 2)});
  ASSERT_EQ(bytes.size(), dbf_header_length(2) + 1u);
  Bytes head(bytes.begin(), bytes.begin() + 32);
  Bytes expected_head(32, 0);
  // No memo field gives version 0x03; then come the date and a record count of zero. The header
  // length is 32 + 2 * 32 + 1 = 97 and the record length 1 + 20 + 5 = 26, both stored low byte
  // first.
  Bytes start = {0x03, 91, 3, 5, 0, 0, 0, 0, 97, 0, 26, 0};
  std::copy(start.begin(), start.end(), expected_head.begin());
  EXPECT_EQ(head, expected_head);
  Bytes first(bytes.begin() + 32, bytes.begin() + 64);
  // Bytes not set below must be zero, among them the rest of the name and the decimals.
  Bytes expected(32, 0);
  std::memcpy(expected.data(), "NAME", 4);
  expected[11] = 'C';
  expected[16] = 20;
  EXPECT_EQ(first, expected);
  EXPECT_EQ(bytes[96], 0x0D);
  EXPECT_EQ(bytes[97], 0x1A);

  DataFile* table = d3current();  // open and current
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->field_count, 2);
  EXPECT_EQ(table->record_length, 26);
  // The deletion flag takes byte 0 and NAME bytes 1 to 20, so QTY starts at 21.
  EXPECT_EQ(table->fields[1].offset, 21);
  EXPECT_EQ(current_table, 0);
}

TEST_F(D3createTest, NormalisesEveryFieldDefinition) {
  struct Case {
    const char* what;
    FieldDef in;
    const char* name;  // as stored, up to 10 bytes
    char type;
    // For type C the two bytes form one 16-bit length, low byte first: 300 is 0x012C, stored as
    // 0x2C, 0x01. For other types the second byte holds decimals, which are limited for N and F
    // alone, so L keeps its 1.
    uint8_t length, decimals;  // bytes 16 and 17
  } cases[] = {
      {"name cut at a blank", field("first name", 'C', 10), "FIRST", 'C', 10, 0},
      {"leading digit stays", field("1st_qtr", 'N', 8, 2), "1ST_QTR", 'N', 8, 2},
      {"eleven name bytes keep ten", field("ABCDEFGHIJK", 'L', 1), "ABCDEFGHIJ", 'L', 1, 0},
      {"bad first character", field("-x", 'C', 1), "", 'C', 1, 0},
      {"lower-case type", field("n", 'n', 6, 1), "N", 'N', 6, 1},
      {"unknown type becomes C", field("x", 'X', 300, 7), "X", 'C', 0x2C, 0x01},
      {"C of width 300", field("wide", 'C', 300), "WIDE", 'C', 0x2C, 0x01},
      {"C below 1 counts as 1", field("c", 'C', 0, 3), "C", 'C', 1, 0},
      {"N limited to 19", field("a", 'N', 25, 4), "A", 'N', 19, 4},
      {"N of 2 has no decimals", field("a", 'N', 2, 1), "A", 'N', 2, 0},
      {"N decimals at most length - 2", field("a", 'N', 5, 4), "A", 'N', 5, 3},
      {"N decimals length - 2 stay", field("a", 'N', 5, 3), "A", 'N', 5, 3},
      {"N width 0 gives 1", field("a", 'N', 0), "A", 'N', 1, 0},
      {"F like N", field("f", 'f', 30, 300), "F", 'F', 19, 17},  // 300 & 0xFF = 44
      {"D is always 8", field("when", 'D', 3, 2), "WHEN", 'D', 8, 2},
      {"L is 1", field("ok", 'L', 9, 1), "OK", 'L', 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table of the previous case is still open under the same name; d3create closes it and
    // replaces its file.
    Bytes bytes = create({c.in});
    // 32 for the prefix, 32 for the one descriptor, then the header end and end-of-file bytes.
    ASSERT_EQ(bytes.size(), 66u);
    Bytes expected(32, 0);
    std::memcpy(expected.data(), c.name, std::strlen(c.name));
    expected[11] = static_cast<uint8_t>(c.type);
    expected[16] = c.length;
    expected[17] = c.decimals;
    EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 64), expected);
    // Reading both bytes for a numeric field would mix in its decimals: N of 8 with 2 would come
    // out as 0x0208, or 520.
    int length = c.type == 'C' ? get16(&expected[16]) : c.length;
    EXPECT_EQ(get16(&bytes[10]), length + 1);
    EXPECT_EQ(d3reclen(), length + 1);
  }
}

TEST_F(D3createTest, MemoFieldAddsAMemoFile) {
  Bytes bytes = create({field("notes", 'M', 4, 0), field("a", 'C', 2)}, "longtablename");
  ASSERT_EQ(bytes.size(), dbf_header_length(2) + 1u);
  EXPECT_EQ(bytes[0], 0x83);
  // The width of 4 asked for is ignored: a memo field takes 10 bytes in the record.
  EXPECT_EQ(bytes[32 + 16], 10);
  // The memo file has the table's full name, while its header, from byte 8, holds just the first
  // eight letters.
  Bytes memo = read_file(path("LONGTABLENAME.DBT"));
  Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0, 'L', 'O', 'N', 'G', 'T', 'A', 'B', 'L',
                    0, 0, 2, 1, 0, 2, 0, 0};
  EXPECT_EQ(memo, expected);
}

TEST_F(D3createTest, FieldCountLimits) {
  // All the fields share one name, which d3create accepts: it does not compare names. 1022 of them
  // make an image of 32 + 1022 * 32 + 2 = 32738 bytes; one more makes 32770, above
  // kMaxHeaderLength.
  std::vector<FieldDef> fields(1023, field("f", 'C', 1));
  Bytes bytes = create(std::vector<FieldDef>(fields.begin(), fields.end() - 1), "MANY");
  EXPECT_EQ(bytes.size(), dbf_header_length(1022) + 1u);
  EXPECT_EQ(d3current()->field_count, 1022);

  std::string name = path("too");
  std::string out = output_of([&] { EXPECT_EQ(d3create(name.c_str(), fields.data(), 1023, 0), -1); });
  // The name is reported as it was passed in, since the size is checked before the path is built.
  EXPECT_EQ(out, "\nERROR: Creating File\nToo Many Fields\n" + name + "\n");
  EXPECT_FALSE(file_exists(path("TOO.DBF")));
}

TEST_F(D3createTest, NegativeCountIsRefusedBeforeAnything) {
  std::string name = path("neg");
  FieldDef f = field("a", 'C', 1);
  std::string out = output_of([&] { EXPECT_EQ(d3create(name.c_str(), &f, -1, 0), -1); });
  EXPECT_EQ(out, "\nERROR: Creating File\nInvalid Field Count\n" + name + "\n");
  EXPECT_FALSE(file_exists(path("NEG.DBF")));
  EXPECT_NE(engine_fresh, 0);  // not even the workspace was set up
}

TEST_F(D3createTest, ReplacesOrKeepsAnExistingTable) {
  std::string old_file = path("OLD.DBF");
  write_file(old_file, {1, 2, 3});
  std::string name = path("old");
  FieldDef f = field("a", 'C', 1);
  std::string out = output_of([&] { EXPECT_EQ(d3create(name.c_str(), &f, 1, 1), -1); });
  EXPECT_EQ(out, "\nERROR: Creating File\n" + upper(old_file) + "\n");
  EXPECT_EQ(read_file(old_file), (Bytes{1, 2, 3}));

  EXPECT_EQ(d3create(name.c_str(), &f, 1, 0), 0);
  EXPECT_EQ(read_file(old_file).size(), 66u);

  // The table is open now: keeping refuses, replacing closes it first.
  out = output_of([&] { EXPECT_EQ(d3create(name.c_str(), &f, 1, 1), -1); });
  EXPECT_EQ(out, "\nERROR: Creating File\n" + upper(old_file) + "\n");
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  EXPECT_EQ(read_file(old_file).size(), 68u);
  EXPECT_EQ(d3create(name.c_str(), &f, 1, 0), 0);  // slot 0 was given back and taken again
  EXPECT_EQ(read_file(old_file).size(), 66u);
  EXPECT_EQ(last_opened, 0);
}

TEST_F(D3createTest, RecordTooLongIsRefusedByTheOpenBeforeItReplacesAnything) {
  std::vector<FieldDef> fields = {field("a", 'C', 30000), field("b", 'C', 2767)};
  std::string name = path("long");
  std::string out = output_of([&] { EXPECT_EQ(d3create(name.c_str(), fields.data(), 2, 0), -1); });
  EXPECT_EQ(out, "\nERROR: Record Length is Too Large\n");
  // Refused before it takes the name: an old table of that name would stay, and nothing
  // is left behind.
  EXPECT_TRUE(scratch.names().empty());
  EXPECT_EQ(current_table, -1);
}

TEST_F(D3createTest, DateBytesComeFromTheClock) {
  test_date = OsDate{126, 12, 31};
  Bytes bytes = create({});
  EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 4), (Bytes{126, 12, 31}));
  // d3open_handle reads the date back from the file, so this checks the stored byte as well as the
  // clock.
  EXPECT_EQ(d3current()->update_date[0], 126);
}

// The names in the scratch directory.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

// The reports of d3create as printed, and the reason lines they add.
struct Printed {
  std::string out;
  std::string reasons;
};
template <class F>
Printed printed_with_reasons(F&& f) {
  Printed printed;
  printed.reasons = printed_by([&](FILE* reasons) {
    e3set_reasons(reasons, "qordan");
    printed.out = output_of(f);
    e3set_reasons(nullptr, nullptr);
  });
  return printed;
}

TEST_F(D3createTest, AFailureAnywhereBeforeTheNewTableTakesItsNameLeavesTheOldOneWhole) {
  FieldDef memo = field("m", 'M', 10);
  std::string name = path("f");
  const Bytes old_table = {3, 91, 3, 5, 0, 0, 0, 0, 33, 0, 1, 0};
  const Bytes old_memo = {1, 0, 0, 0, 9, 9};
  std::string table = upper(path("F.DBF"));
  std::string memo_file = upper(path("F.DBT"));
  struct Case {
    OsCall op;
    int nth;
    OsStatus status;
    LockOutcome lock;
    std::string expected;
    int reason;  // the errno whose text the reason line gives; 0: no reason line
  } cases[] = {
      // the new table under its own name: not made, written short, not marked
      {OsCall::create_new, 1, OsStatus::failed, {}, "\nERROR: Creating File\n" + table + "\n", EIO},
      {OsCall::create_new, 1, OsStatus::denied, {}, "\nERROR: Unable to access file\n" + table + "\n",
       EACCES},
      // a short write: the system gave no reason
      {OsCall::write_at, 1, {}, {}, "\nERROR: Writing to File\n" + table + "\n", 0},
      {OsCall::lock_shared, 1, {}, LockOutcome::failed, "\nERROR: Locking a File\n" + table + "\n",
       EIO},
      // the new memo file likewise
      {OsCall::create_new, 2, OsStatus::failed, {}, "\nERROR: Creating File\n" + memo_file + "\n",
       EIO},
      {OsCall::write_at, 2, {}, {}, "\nERROR: Writing to File\n" + memo_file + "\n", 0},
      // the old table: cannot be opened to look, is in use (no failure of the system: the
      // taken name met on the way is no reason either), cannot be renamed over
      {OsCall::open_entry, 1, OsStatus::denied, {}, "\nERROR: Unable to access file\n" + table + "\n",
       EACCES},
      {OsCall::open_entry, 1, OsStatus::failed, {}, "\nERROR: Creating File\n" + table + "\n", EIO},
      // the new table read back (before it takes the name): its header lock, its header
      {OsCall::lock, 1, {}, LockOutcome::failed, "\nERROR: Locking a File\n", EIO},
      {OsCall::read_at, 1, {}, {}, "\nERROR: File is not a Database:\n" + table + "\n", 0},
      {OsCall::lock, 2, {}, LockOutcome::held, "\nERROR: Unable to access file\n" + table + "\n", 0},
      {OsCall::rename, 1, OsStatus::failed, {}, "\nERROR: Creating File\n" + table + "\n", EIO},
      {OsCall::rename, 2, OsStatus::denied, {}, "\nERROR: Unable to access file\n" + table + "\n",
       EACCES},
  };
  size_t fds = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    write_file(path("F.DBF"), old_table);
    write_file(path("F.DBT"), old_memo);
    use_faulty_os();
    faults.status = c.status;
    faults.lock_outcome = c.lock;
    fail_call(c.op, c.nth);
    const Printed printed =
        printed_with_reasons([&] { EXPECT_EQ(d3create(name.c_str(), &memo, 1, 0), -1); });
    EXPECT_EQ(printed.out, c.expected);
    // The report's first context line, the file, leads the reason line where there is one.
    std::string file = c.expected.substr(c.expected.find('\n', 1) + 1);
    if (!file.empty()) file = file.substr(0, file.size() - 1) + ": ";
    EXPECT_EQ(printed.reasons, c.reason == 0 ? std::string()
                                             : "qordan: " + file + std::strerror(c.reason) + "\n");
    EXPECT_EQ(read_file(path("F.DBF")), old_table);
    EXPECT_EQ(read_file(path("F.DBT")), old_memo);
    EXPECT_EQ(names_in(scratch.dir), (std::vector<std::string>{"F.DBF", "F.DBT"}));  // no temp
    EXPECT_EQ(open_descriptors(), fds);  // no file left open
    EXPECT_EQ(current_table, -1);
  }
  // Memory: each allocation of the creation in turn, and every one from it on, refused;
  // the open of the new table and the first block of its appends are had before it takes
  // the name.
  static long allocations = 0;
  static long refuse_from = 0;
  static bool lasting = false;
  u3_calloc = [](size_t count, size_t size) -> void* {
    ++allocations;
    if (allocations == refuse_from || (lasting && allocations > refuse_from)) return nullptr;
    return std::calloc(count, size);
  };
  long clean = -1;
  for (bool every : {false, true}) {
    for (long k = every ? 1 : 0; clean < 0 || k <= clean; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + (every ? " on" : ""));
      reset_engine();
      write_file(path("F.DBF"), old_table);
      write_file(path("F.DBT"), old_memo);
      use_faulty_os();
      allocations = 0;
      refuse_from = k;
      lasting = every;
      int16_t made = 0;
      const Printed printed =
          printed_with_reasons([&] { made = d3create(name.c_str(), &memo, 1, 0); });
      const std::string& out = printed.out;
      if (k == 0) {
        ASSERT_GE(made, 0) << out;
        clean = allocations;
        continue;
      }
      EXPECT_EQ(made, -1);
      EXPECT_EQ(out, "\nERROR: Out of Memory\n");
      EXPECT_EQ(printed.reasons, "");  // the names met on the way are no reason for it
      EXPECT_EQ(read_file(path("F.DBF")), old_table);
      EXPECT_EQ(read_file(path("F.DBT")), old_memo);
      EXPECT_EQ(names_in(scratch.dir), (std::vector<std::string>{"F.DBF", "F.DBT"}));
      EXPECT_EQ(open_descriptors(), fds);
    }
  }
  u3_calloc = std::calloc;
  EXPECT_GE(clean, 4) << "the pool, the header image, the fields, the record, the first block";
}

// The names met taken or free on the way (the old table, temporary names) are answers, not
// failures: no reason is left from them for a later report.
TEST_F(D3createTest, NoReasonIsLeftOverFromNamesMetOnTheWay) {
  FieldDef f = field("a", 'C', 1);
  write_file(path("T.DBF.~1"), {1});  // a leftover of an ended run
  EXPECT_EQ(d3create(path("t").c_str(), &f, 1, 0), 0);  // no old table
  EXPECT_EQ(os_last_error(), nullptr);
  EXPECT_EQ(d3close(), 0);
  EXPECT_EQ(d3create(path("t").c_str(), &f, 1, 0), 0);  // the old one replaced
  EXPECT_EQ(os_last_error(), nullptr);
  EXPECT_EQ(d3close(), 0);
}

TEST_F(D3createTest, ATableThatChangesHandsWhileItIsReplacedIsLookedAtAgain) {
  write_file(path("F.DBF"), {1, 2, 3});
  use_faulty_os();
  // The first look is the new file's at its own name; the second, at the old table's, finds
  // it changed, as if another program had put a new file there.
  fail_call(OsCall::same_file, 2);
  FieldDef f = field("a", 'C', 1);
  EXPECT_EQ(d3create(path("f").c_str(), &f, 1, 0), 0);
  EXPECT_EQ(faults.count(OsCall::open_entry), 2);
  EXPECT_EQ(read_file(path("F.DBF")).size(), 66u);
}

// Another holder of a lock on the old table: a second open file, as another program has it.
TEST_F(D3createTest, ATableInUseIsNeverReplaced) {
  // Record n is locked at this offset plus n, so kHeader + 7 below is record 7. These offsets lie
  // far beyond the 12 bytes of the file, which byte-range locks allow.
  constexpr int64_t kHeader = 1000000000;
  struct Case {
    const char* what;
    int64_t offset;
    int64_t length;
    // The in-use mark is a shared lock, so several programs can have the table open; one such
    // holder is enough to refuse the replacement.
    bool shared;
  } cases[] = {
      {"the header byte", kHeader, 1, false},
      {"a record byte", kHeader + 7, 1, false},
      {"the whole file", kHeader, kHeader, false},
      {"this engine's in-use mark", 4000000000, 1, true},
  };
  const Bytes old_table = {3, 91, 3, 5, 0, 0, 0, 0, 33, 0, 1, 0};
  FieldDef f = field("a", 'C', 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path("USED.DBF"), old_table);
    // Lives for one round of the loop, so its lock is gone before the next case and before the
    // final d3create.
    OtherHolder other(path("USED.DBF"));
    ASSERT_TRUE(c.shared ? other.lock_shared(c.offset, c.length) : other.lock(c.offset, c.length));
    std::string out = output_of([&] { EXPECT_EQ(d3create(path("used").c_str(), &f, 1, 0), -1); });
    EXPECT_EQ(out, "\nERROR: Unable to access file\n" + upper(path("USED.DBF")) + "\n");
    EXPECT_EQ(read_file(path("USED.DBF")), old_table);
    EXPECT_EQ(names_in(scratch.dir), std::vector<std::string>{"USED.DBF"});
  }
  // Free again: replaced.
  EXPECT_EQ(d3create(path("used").c_str(), &f, 1, 0), 0);
  EXPECT_EQ(read_file(path("USED.DBF")).size(), 66u);
}

TEST_F(D3createTest, TheNewTableIsOpenThroughTheFileItMadeAndMarkedInUse) {
  FieldDef f = field("a", 'C', 1);
  ASSERT_EQ(d3create(path("mine").c_str(), &f, 1, 0), 0);
  // Another program putting its own file under the name now does not change which file
  // the open table is. (Windows refuses to replace a file that is open.)
  write_file(path("OTHER"), {9, 9, 9});
  std::error_code refused;
  std::filesystem::rename(path("OTHER"), path("MINE.DBF"), refused);
  d3record()[1] = 'x';
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  if (!refused) {
    EXPECT_EQ(read_file(path("MINE.DBF")), (Bytes{9, 9, 9}));
  }
  EXPECT_EQ(d3reccount(), 1);

  ASSERT_EQ(d3create(path("marked").c_str(), &f, 1, 0), 1);
  OtherHolder other(path("MARKED.DBF"));
  EXPECT_FALSE(other.can_lock(4000000000, 1));  // the mark, while it is open
  EXPECT_TRUE(other.lock_shared(4000000000, 1));  // which others may share
  other.unlock(4000000000, 1);
  ASSERT_EQ(d3close(), 0);
  EXPECT_TRUE(other.can_lock(4000000000, 1));  // released at close
}

// A file system that renames no file that is open (a network share through smbnetfs): the
// rename is refused as busy while this program has a file of either name open, or always.
struct RenameRefusedWhileOpen {
  static inline OsOps base;
  static inline std::vector<int> open;
  static inline bool always = false;
  static inline int refusals = 0;

  static int opened(int fd) {
    if (fd >= 0) open.push_back(fd);
    return fd;
  }
  static void install(OsOps* ops) {
    base = *ops;
    open.clear();
    always = false;
    refusals = 0;
    ops->open_rw = [](const char* p, OsStatus* s) { return opened(base.open_rw(p, s)); };
    ops->create_new = [](const char* p, OsStatus* s) { return opened(base.create_new(p, s)); };
    ops->create_exact = [](const char* p, OsStatus* s) { return opened(base.create_exact(p, s)); };
    ops->open_entry = [](const char* p, OsStatus* s) { return opened(base.open_entry(p, s)); };
    ops->close = [](int fd) {
      open.erase(std::remove(open.begin(), open.end(), fd), open.end());
      return base.close(fd);
    };
    ops->rename = [](const char* from, const char* to, bool replace) {
      for (int fd : open) {
        if (always || base.same_file(fd, from) || base.same_file(fd, to)) {
          ++refusals;
          return OsStatus::busy;
        }
      }
      refusals += always ? 1 : 0;
      return always ? OsStatus::busy : base.rename(from, to, replace);
    };
  }
};

// The new files are closed for the rename and the table is opened again by its name, marked
// in use; it then takes records as ever. An old table, a memo file and a file replaced
// whole (BASE.cpg) alike.
TEST_F(D3createTest, WhereOpenFilesAreNotRenamedTheTableIsOpenedAgainByItsName) {
  RenameRefusedWhileOpen::install(&ops);
  const FieldDef fields[] = {field("name", 'C', 4), field("text", 'M', 10)};
  for (bool old_one : {false, true}) {
    SCOPED_TRACE(old_one ? "over an old table" : "no table before");
    if (old_one) {
      write_file(path("T.DBF"), Bytes(300, 'x'));
      write_file(path("T.DBT"), Bytes(30, 'y'));
    }
    std::string out = output_of([&] { EXPECT_EQ(d3create(path("t").c_str(), fields, 2, 0), 0); });
    EXPECT_EQ(out, "");
    OtherHolder other(path("T.DBF"));
    EXPECT_FALSE(other.can_lock(4000000000, 1));  // marked in use
    for (const char* text : {"abcd", "efgh"}) {
      std::memcpy(d3record() + 1, text, 4);
      ASSERT_EQ(d3write(0), 0);
    }
    ASSERT_EQ(d3close(), 0);
    const Bytes table = read_file(path("T.DBF"));
    ASSERT_EQ(table.size(), dbf_header_length(2) + 2 * 15 + 1u);
    EXPECT_EQ(table[4], 2);
    EXPECT_EQ(std::string(table.end() - 15, table.end() - 11), "efgh");
    EXPECT_EQ(read_file(path("T.DBT")).size(), 24u);
    EXPECT_EQ(names_in(scratch.dir), (std::vector<std::string>{"T.DBF", "T.DBT"}));
    EXPECT_TRUE(RenameRefusedWhileOpen::open.empty());
    EXPECT_GE(RenameRefusedWhileOpen::refusals, 2);  // the table's and the memo file's
    RenameRefusedWhileOpen::refusals = 0;
  }
  ASSERT_EQ(d3replace_file(path("T.cpg").c_str(), "CP437", 5), 0);
  EXPECT_EQ(read_file(path("T.cpg")), (Bytes{'C', 'P', '4', '3', '7'}));
  EXPECT_TRUE(RenameRefusedWhileOpen::open.empty());
  EXPECT_EQ(RenameRefusedWhileOpen::refusals, 1);
}

// Refused with every file of this program closed: another program has the old table open.
// It stays as it was and nothing is left behind.
TEST_F(D3createTest, WhereOpenFilesAreNotRenamedATableOpenElsewhereIsKept) {
  RenameRefusedWhileOpen::install(&ops);
  RenameRefusedWhileOpen::always = true;
  write_file(path("T.DBF"), Bytes(300, 'x'));
  const FieldDef f = field("name", 'C', 4);
  std::string out = output_of([&] { EXPECT_EQ(d3create(path("t").c_str(), &f, 1, 0), -1); });
  EXPECT_EQ(out, "\nERROR: Unable to access file\n" + upper(path("T.DBF")) + "\n");
  EXPECT_EQ(read_file(path("T.DBF")), Bytes(300, 'x'));
  EXPECT_EQ(names_in(scratch.dir), (std::vector<std::string>{"T.DBF"}));
  EXPECT_TRUE(RenameRefusedWhileOpen::open.empty());
}

}  // namespace
