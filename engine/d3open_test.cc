/*
 * Builds table files byte by byte, opens them through the engine and checks the returned handle,
 * the printed report, the bytes left on disk and the two globals last_opened and current_table.
 * Image assembles the header, the descriptors and the records; the D3openTest fixture turns names
 * into test paths and opens tables with their output captured. Failures of the system are provoked
 * through a replaceable OS layer: use_faulty_os() installs it and starts its counts afresh, and
 * fail_call() picks the call that fails. Faults are therefore planned after the set-up steps whose
 * calls must not be hit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/memory.h"
#include "engine/test_support.h"

namespace {

// A table image: the 32-byte prefix, the descriptors, 0x0D, the records and 0x1A.
struct Image {
  Bytes bytes;
  // Both arguments go into the header unchecked, so a test can claim a count or a length that the
  // bytes do not bear out. The header length given here lasts only while end_header() is not
  // called.
  explicit Image(int32_t count = 0, uint16_t header_length = 0) : bytes(32, 0) {
    bytes[0] = 0x03;
    bytes[1] = 91;
    bytes[2] = 3;
    bytes[3] = 5;
    put32(&bytes[4], static_cast<uint32_t>(count));
    put16(&bytes[8], header_length);
  }
  // For type 'C' the engine reads length and decimals as one 16-bit width, low byte first: 0x2C
  // and 0x01 give 0x012C, or 300. The name has to stay within 11 bytes, because the type byte is
  // stored over offset 11.
  Image& field(const char* name, char type, uint8_t length, uint8_t decimals = 0) {
    Bytes d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = static_cast<uint8_t>(type);
    d[16] = length;
    d[17] = decimals;
    bytes.insert(bytes.end(), d.begin(), d.end());
    return *this;
  }
  // The stored header length counts the 0x0D itself: one field gives 32 + 32 + 1 = 65. It replaces
  // whatever length the constructor was given.
  Image& end_header() {
    bytes.push_back(0x0D);
    put16(&bytes[8], static_cast<uint32_t>(bytes.size()));
    return *this;
  }
  // Taking a std::string lets records carry zero bytes, provided the caller builds the string with
  // an explicit length.
  Image& add(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
};

class D3openTest : public EngineTest {
 protected:
  std::string table(const char* name = "T.DBF") { return path(name); }
  // Captures the report instead of printing it, so a failed open shows up only as -1.
  int16_t open_quietly(const std::string& name) {
    int16_t h = -1;
    output_of([&] { h = d3open(name.c_str()); });
    return h;
  }
};

// f3open fails before d3open_handle takes a slot from the pool, so both globals keep their
// "nothing open" value.
TEST_F(D3openTest, MissingFileReports120AndLeavesNoSlot) {
  std::string name = path("none");
  std::string out = output_of([&] { EXPECT_EQ(d3open(name.c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: Opening File\n" + upper(path("NONE.DBF")) + "\n");
  EXPECT_EQ(last_opened, -1);
  EXPECT_EQ(current_table, -1);
}

// The cases fail at different checks in load_table: a short read of the fixed bytes, a length or
// count out of range, or a header image that cannot be read in full. These checks come before
// repair_length, which is why the file must come back byte for byte.
TEST_F(D3openTest, RefusesWhatIsNotADatabase) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"fewer than 10 bytes", Bytes{3, 91, 3, 5, 0, 0, 0, 0, 33}},
      {"header length above 32767", Image(0, 32768).bytes},
      {"header shorter than its length", Image(0, 200).field("A", 'C', 1).end_header().bytes},
      {"header length below the 32-byte prefix", Image(0, 31).bytes},
      {"negative record count", Image(-1).end_header().bytes},
  };
  // end_header() has replaced the 200 with the true 65, so the low byte is set again; the high
  // byte is already 0.
  cases[2].bytes[8] = 200;  // claims more than is there
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(table(), c.bytes);
    std::string out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
    EXPECT_EQ(out, "\nERROR: File is not a Database:\n" + upper(table()) + "\n");
    EXPECT_EQ(read_file(table()), c.bytes);
    EXPECT_EQ(last_opened, -1);
  }
}

// read_fields steps 32 bytes at a time until it meets 0x0D or passes the header length. With
// length 65 it stops at 96, and 96 / 32 - 1 gives 2 fields; with 64 it stops at 64 and gives 1. In
// the first case only the name's first byte of "B" lies inside the header, so its width reads as 0
// and the record length stays 1 + 3 = 4.
TEST_F(D3openTest, FieldCountFollowsTheEndMarkOrTheHeaderLength) {
  struct Case {
    const char* what;
    Bytes bytes;
    int fields;
    int record_length;
  } cases[] = {
      // the second descriptor starts inside the header; its bytes beyond it count as zero
      {"length 65 without 0x0D", Image(0, 65).field("A", 'C', 3).field("B", 'N', 4).bytes, 2, 4},
      {"length 64 without 0x0D", Image(0, 64).field("A", 'C', 3).field("B", 'N', 4).bytes, 1, 4},
      {"length 33 with 0x0D at 32", Image().end_header().bytes, 0, 1},
      {"0x0D ends the list early", Image(0, 200).field("A", 'L', 1).add("\x0D").bytes, 1, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file must be at least as long as its header claims, or the open would refuse it as no
    // database. The last case grows from 65 to 200 bytes here.
    c.bytes.resize(std::max<size_t>(c.bytes.size(), get16(&c.bytes[8])), 0);
    write_file(table(), c.bytes);
    ASSERT_GE(open_quietly(table()), 0);
    EXPECT_EQ(d3current()->field_count, c.fields);
    EXPECT_EQ(d3reclen(), c.record_length);
    EXPECT_EQ(d3close(), 0);
  }
}

// Offsets start at 1, after the deletion flag, and add up the widths: 1 + 300 = 301, + 10 = 311, +
// 8 = 319, the record length.
TEST_F(D3openTest, ReadsFieldsWithSixteenBitCharacterWidths) {
  Image image;
  image.field("WIDE", 'C', 0x2C, 0x01).field("AMOUNT", 'N', 10, 2).field("WHEN", 'D', 8, 0);
  write_file(table(), image.end_header().bytes);
  ASSERT_GE(open_quietly(table()), 0);
  DataFile* t = d3current();
  ASSERT_EQ(t->field_count, 3);
  EXPECT_STREQ(t->fields[0].name, "WIDE");
  EXPECT_EQ(t->fields[0].width, 300);
  EXPECT_EQ(t->fields[0].decimals, 0);
  EXPECT_EQ(t->fields[0].offset, 1);
  EXPECT_EQ(t->fields[1].type, 'N');
  EXPECT_EQ(t->fields[1].width, 10);
  EXPECT_EQ(t->fields[1].decimals, 2);
  EXPECT_EQ(t->fields[1].offset, 301);
  EXPECT_EQ(t->fields[2].offset, 311);
  EXPECT_EQ(t->record_length, 319);
  EXPECT_EQ(std::string(t->record, 319), std::string(319, ' '));
  // The buffer has one byte beyond the record, kept at zero; d3write borrows it for the
  // end-of-file byte when it appends.
  EXPECT_EQ(t->record[319], 0);
  EXPECT_EQ(t->version, 0x03);
  EXPECT_EQ(t->header_length, dbf_header_length(3));
}

// The first field alone takes the running length to 1 + 32767 = 32768, so the open fails before
// the second is reached, and the field list is freed again.
TEST_F(D3openTest, RecordLengthBeyond32767Reports260) {
  Image image;
  image.field("A", 'C', 0xFF, 0x7F).field("B", 'C', 1);  // 32767 + 1 + the flag
  write_file(table(), image.end_header().bytes);
  std::string out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: Record Length is Too Large\n");
  EXPECT_EQ(last_opened, -1);
}

// Header 65 and two records of 4 bytes put the end-of-file byte at offset 73, so an exact file has
// 74 bytes. The repair looks at the byte at 73 as well as at the length: a file of 74 bytes with a
// blank there is still torn. The padded file of 76 bytes is kept because 0x1A stands at 73 and (76
// - 65) / 4 is still 2 records.
TEST_F(D3openTest, RepairsTheLengthToTheRecordCount) {
  Image base(2);
  base.field("A", 'C', 3).end_header();
  Bytes exact = Image(base).add(" aaa bbb\x1A").bytes;
  Bytes extended = Image(base).add(" aaa").bytes;
  // Zero bytes fill the missing second record up to offset 73, where the end-of-file byte follows.
  extended.resize(exact.size() - 1, 0);
  extended.push_back(0x1A);
  Bytes padded = Image(base).add(std::string(" aaa bbb\x1A\0\0", 11)).bytes;
  // Whatever the repair leaves, the end-of-file byte follows the counted records: a reader
  // that scans to it never takes torn bytes for one more record.
  struct Case {
    const char* what;
    Bytes bytes;
    Bytes after;
  } cases[] = {
      {"one whole record more is cut off", Image(base).add(" aaa bbb ccc\x1A").bytes, exact},
      {"less than a record past the count is cut off", Image(base).add(" aaa bbb c").bytes, exact},
      {"a torn byte where the end byte belongs", Image(base).add(" aaa bbb ").bytes, exact},
      {"a short file is extended with zero bytes", Image(base).add(" aaa").bytes, extended},
      {"exact with the end byte", exact, exact},
      {"less than a record after the end byte is left", padded, padded},
      {"exact without the end byte", Image(base).add(" aaa bbb").bytes,
       Image(base).add(" aaa bbb").bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(table(), c.bytes);
    ASSERT_GE(open_quietly(table()), 0);
    EXPECT_EQ(d3reccount(), 2);
    ASSERT_EQ(d3close(), 0);
    // Nothing was written through the table, so its date equals the one on file and d3close leaves
    // the header alone: what is compared is the work of the repair.
    EXPECT_EQ(read_file(table()), c.after);
  }
}

// Five records are counted and none is there, so the repair has to extend the file from 65 to 85
// bytes, and that resize is made to fail. The open must then still release the header byte and
// close the file.
TEST_F(D3openTest, LengthRepairFailureReports280) {
  write_file(table(), Image(5).field("A", 'C', 3).end_header().bytes);
  use_faulty_os();
  fail_call(OsCall::set_size, 1);
  std::string out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: Changing Database Size\n" + upper(table()) + "\n");
  EXPECT_EQ(last_opened, -1);
  EXPECT_EQ(faults.count(OsCall::unlock), 1);  // the header byte was released
  EXPECT_EQ(faults.count(OsCall::close), 1);
}

TEST_F(D3openTest, OutOfMemoryAtEveryAllocationLeavesNothingBehind) {
  write_file(table(), Image(0).field("A", 'C', 3).end_header().bytes);
  ASSERT_GE(open_quietly(table()), 0);  // the workspace exists: only d3open's own blocks
  ASSERT_EQ(d3close(), 0);
  static int countdown;
  // A lambda used as a plain function pointer cannot capture, hence the static countdown. The k-th
  // allocation after it is set to k returns null.
  u3_calloc = [](size_t n, size_t size) { return --countdown == 0 ? nullptr : std::calloc(n, size); };
  for (int k : {1, 2, 3}) {  // the header image, the field list, the record buffer
    SCOPED_TRACE(k);
    countdown = k;
    std::string out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
    EXPECT_EQ(out, "\nERROR: Out of Memory\n");
    EXPECT_EQ(last_opened, -1);
    EXPECT_EQ(current_table, -1);
  }
  u3_calloc = std::calloc;
  EXPECT_GE(open_quietly(table()), 0);
}

// The open table is found by name whatever the case or a left-out extension, so d3open only
// switches current_table. The fault layer goes in after both opens, which makes a count of 0 for
// open_rw proof that the file was not touched.
TEST_F(D3openTest, ReopenReturnsTheSameHandleAndMakesItCurrent) {
  write_file(table("A.DBF"), Image().end_header().bytes);
  write_file(table("B.DBF"), Image().end_header().bytes);
  int16_t a = open_quietly(path("a"));
  int16_t b = open_quietly(path("b.dbf"));
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  use_faulty_os();
  EXPECT_EQ(d3open(path("A").c_str()), a);
  EXPECT_EQ(current_table, a);
  EXPECT_EQ(faults.count(OsCall::open_rw), 0);
  EXPECT_EQ(d3lookup(path("b").c_str()), b);
  EXPECT_EQ(d3lookup(path("c").c_str()), -1);
}

// The extension no longer fits into file_name and is cut off. d3lookup limits its comparison to
// the same number of characters; comparing the full name would miss the table and open it a second
// time.
TEST_F(D3openTest, LongPathsAreKeptTo143CharactersAndFoundAgain) {
  std::string dir = path("");
  std::string name = dir + std::string(143 - dir.size(), 'l');  // 143 characters, then ".DBF"
  write_file(name + ".dbf", Image().end_header().bytes);
  int16_t h = open_quietly(name);
  ASSERT_GE(h, 0);
  EXPECT_EQ(std::string(d3table(h)->file_name), upper(name));
  EXPECT_EQ(d3open(name.c_str()), h);  // found again, not opened twice
  EXPECT_EQ(last_opened, h);
}

TEST_F(D3openTest, HeaderHeldByAnotherReports402) {
  write_file(table(), Image().end_header().bytes);
  use_faulty_os();
  faults.lock_outcome = LockOutcome::held;
  // The failure is made to last, so the retries meet it too. The in-use mark is taken through
  // lock_shared and is not affected.
  fail_call(OsCall::lock, 1, true);
  std::string out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: File header already in use, file\n" + upper(table()) + "\n");
  EXPECT_EQ(faults.count(OsCall::lock), 3);  // the first try and two retries
  EXPECT_EQ(faults.count(OsCall::close), 1);
  EXPECT_EQ(last_opened, -1);
}

// Handles are int16_t, and 40000 cut to 16 bits would be -25536. The open has to fail and still
// close the descriptor under its full value, or it would leak.
TEST_F(D3openTest, DescriptorThatDoesNotFitSixteenBitsIsRefused) {
  write_file(table(), Image().end_header().bytes);
  ops.open_rw = [](const char*, OsStatus* status) {
    *status = OsStatus::ok;
    return 40000;
  };
  static int closed;
  closed = 0;
  ops.close = [](int fd) {
    closed = fd;
    return 0;
  };
  std::string out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: Opening File\n" + upper(table()) + "\n");
  EXPECT_EQ(closed, 40000);
}

// d3write stamps the date in memory and d3close writes it only if it compares later than the one
// on file, byte by byte with the year first. The fault layer is installed after the append, so
// that the append's own writes are not counted.
TEST_F(D3openTest, CloseWritesTheDateBackOnlyWhenLater) {
  write_file(table(), Image().field("A", 'C', 2).end_header().bytes);  // dated 91-03-05
  test_date = OsDate{91, 3, 5};
  ASSERT_GE(open_quietly(table()), 0);
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  use_faulty_os();
  ASSERT_EQ(d3close(), 0);
  EXPECT_EQ(faults.count(OsCall::write_at), 0);  // the same day: nothing written

  ASSERT_GE(open_quietly(table()), 0);
  test_date = OsDate{125, 1, 2};
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  ASSERT_EQ(d3close(), 0);
  Bytes bytes = read_file(table());
  EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 4), (Bytes{125, 1, 2}));

  // The clock moves on, but d3close compares update_date, which only a write stamps; opening and
  // closing a table does not change its date.
  ASSERT_GE(open_quietly(table()), 0);  // nothing written since: update_date is the file's
  test_date = OsDate{130, 1, 1};
  ASSERT_EQ(d3close(), 0);
  bytes = read_file(table());
  EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 4), (Bytes{125, 1, 2}));
}

// d3close carries on after a failure: it returns -1, yet the slot is freed and the file closed, so
// the next case can open the same table.
TEST_F(D3openTest, CloseFailuresAreReportedAndTheSlotIsGivenBack) {
  write_file(table(), Image().field("A", 'C', 2).end_header().bytes);
  struct Case {
    OsCall op;
    std::string expected;
  } cases[] = {
      {OsCall::read_at, "\nERROR: Reading from File\n" + upper(table()) + "\n"},
      {OsCall::close, "\nERROR: Closing Database File\n" + upper(table()) + "\n"},
      {OsCall::unlock, "\nERROR: Unlocking a File\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    use_faulty_os();
    ASSERT_GE(open_quietly(table()), 0);
    // Planned after the open, so the first such call is the one d3close makes: the date read, the
    // file close or the unlock.
    fail_call(c.op, 1);
    std::string out = output_of([&] { EXPECT_EQ(d3close(), -1); });
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(last_opened, -1);
    EXPECT_EQ(current_table, -1);
  }
  use_faulty_os();
  ASSERT_GE(open_quietly(table()), 0);
  // A later date than the file's is needed, or d3close would have nothing to write and the planned
  // failure would not be met.
  test_date = OsDate{99, 1, 1};
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  fail_call(OsCall::write_at, 1);
  std::string out = output_of([&] { EXPECT_EQ(d3close(), -1); });
  EXPECT_EQ(out, "\nERROR: Writing to File\n" + upper(table()) + "\n");
}

TEST_F(D3openTest, CurrentTableFollowsOpensSelectsAndCloses) {
  EXPECT_EQ(output_of([] { EXPECT_EQ(d3close(), -1); }), "\nERROR: No Open Database\n");
  for (const char* name : {"A.DBF", "B.DBF", "C.DBF"}) {
    write_file(table(name), Image().end_header().bytes);
  }
  int16_t a = open_quietly(table("A.DBF"));
  int16_t b = open_quietly(table("B.DBF"));
  int16_t c = open_quietly(table("C.DBF"));
  EXPECT_EQ(current_table, c);
  EXPECT_EQ(d3select(7), c);  // not open: nothing changes
  EXPECT_EQ(current_table, c);
  EXPECT_EQ(d3select(a), c);
  EXPECT_EQ(d3current(), d3table(a));
  // Table a is closed while c was opened last: last_opened stays at c, and current_table moves
  // there rather than to a's neighbour.
  EXPECT_EQ(d3close(), 0);  // closing a table that is not the last opened
  EXPECT_EQ(current_table, c);
  EXPECT_EQ(d3close(), 0);  // the last opened: the one before it becomes current
  EXPECT_EQ(current_table, b);
  EXPECT_EQ(last_opened, b);
  EXPECT_EQ(d3close(), 0);
  EXPECT_EQ(current_table, -1);
  // With nothing open these queries answer without a report, unlike d3close above. d3recno gives 0
  // where the lengths and counts give -1.
  EXPECT_EQ(d3current(), nullptr);
  EXPECT_EQ(d3record(), nullptr);
  EXPECT_EQ(d3reclen(), -1);
  EXPECT_EQ(d3reccount(), -1);
  EXPECT_EQ(d3recno(), 0);
}

// Handles are slot numbers given out in order. The second loop runs after the twelfth open, to
// show that the earlier slots kept their names and record lengths (flag + 2 = 3) as more were
// added.
TEST_F(D3openTest, ManyOpenTablesGrowThePool) {
  std::vector<int16_t> handles;
  for (int i = 0; i < 12; ++i) {
    std::string name = table(("T" + std::to_string(i) + ".DBF").c_str());
    write_file(name, Image().field("A", 'C', 2).end_header().bytes);
    handles.push_back(open_quietly(name));
    ASSERT_EQ(handles.back(), i);
  }
  for (int i = 0; i < 12; ++i) {
    std::string name = table(("T" + std::to_string(i) + ".DBF").c_str());
    EXPECT_EQ(d3lookup(name.c_str()), handles[static_cast<size_t>(i)]);
    EXPECT_EQ(d3table(handles[static_cast<size_t>(i)])->record_length, 3);
  }
}

// Once d3init_sized has failed, later calls must report rather than set the workspace up again or
// use it. d3create has to refuse before it makes a file.
TEST_F(D3openTest, AfterAFailedSetUpEveryOperationReports240) {
  std::string out = output_of([] { EXPECT_EQ(d3init_sized(2000), -1); });
  EXPECT_EQ(out, "\nERROR: Memory Allocation Error\nh4create()\n");
  write_file(table(), Image().end_header().bytes);
  out = output_of([&] { EXPECT_EQ(d3open(table().c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: No Open Database\n");
  FieldDef f{};
  std::string fresh = path("NEW");
  out = output_of([&] { EXPECT_EQ(d3create(fresh.c_str(), &f, 1, 0), -1); });
  EXPECT_EQ(out, "\nERROR: No Open Database\n");
  EXPECT_FALSE(file_exists(fresh + ".DBF"));
  // The unary plus turns each lambda into a plain function pointer; without it the list would have
  // no common type to loop over.
  for (auto op : {+[] { return d3close(); }, +[] { return d3read(1); },
                  +[] { return d3write(0); }, +[] { return d3lock(0, 0); },
                  +[] { return d3unlock(-1); }}) {
    out = output_of([&] { EXPECT_EQ(op(), -1); });
    EXPECT_EQ(out, "\nERROR: No Open Database\n");
  }
  EXPECT_EQ(d3lookup(table().c_str()), -1);
}

// A failed same_file check makes d3open close the file and open it again, hence two opens. A mark
// that is held for a moment is retried on the same open file, hence one. OsCall::count stands for
// "no failure planned".
TEST_F(D3openTest, AnOpenTableIsMarkedInUseAndOneReplacedMeanwhileIsOpenedAgain) {
  struct Case {
    const char* what;
    OsCall op;
    LockOutcome lock;
    int opens;
  } cases[] = {
      {"marked at once", OsCall::count, {}, 1},
      {"replaced between its open and its mark", OsCall::same_file, {}, 2},
      {"the mark held a moment by a program replacing it", OsCall::lock_shared,
       LockOutcome::held, 1},
  };
  write_file(table(), Image(0).field("A", 'C', 1).end_header().bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_faulty_os();
    faults.lock_outcome = c.lock;
    if (c.op != OsCall::count) fail_call(c.op, 1);
    ASSERT_EQ(open_quietly(table()), 0);
    EXPECT_EQ(faults.count(OsCall::open_rw), c.opens);
    OtherHolder other(table());
    EXPECT_FALSE(other.can_lock(kInUseMark, 1));
    ASSERT_EQ(d3close(), 0);
    // The mark belongs to the open file, so it must be gone once d3close has closed it.
    EXPECT_TRUE(other.can_lock(kInUseMark, 1));
  }
}

}  // namespace

