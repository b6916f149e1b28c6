// qordan run as a user runs it, on small databases each test writes: the exact bytes printed,
// the exit status and the exact bytes of the table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbf_format.h"
#include "tests/e2e/converter/run_qordan.h"

namespace {

// One field of a header as these tests write it. The type codes map to table columns as
// kCustomerFields and kCustomerColumns show: '1' to C, '3' to D, '5' to N with its decimals, '6'
// to N. The width is not checked here, so a test can ask for 0 or 256.
struct FeField {
  std::string name_line;
  int width;
  char type_code;
  int decimals;
};

std::string fe_header(const std::vector<FeField>& fields, const std::string& line_end = "\r\n") {
  std::string text = "FileExpress 4.2" + line_end + std::to_string(fields.size()) + " fields" +
                     line_end + "Customer list" + line_end;
  // Columns count from 1 and each field starts where the one before it ends: the widths 10, 9, 8,
  // 5 and 7 of the customer fields give columns 1, 11, 20, 28 and 33.
  int column = 1;
  for (const FeField& f : fields) {
    text += f.name_line + line_end + "Field on screen" + line_end + std::to_string(f.width) + "," +
            std::to_string(column) + "," + f.type_code + "," + std::to_string(f.decimals) + ",N" +
            line_end;
    column += f.width;
  }
  return text;
}

// The customer database most tests use, and the table it becomes.
const std::vector<FeField> kCustomerFields = {{"Last Name", 10, '1', 0},
                                              {"Balance", 9, '5', 2},
                                              {"Since", 8, '3', 0},
                                              {"Zip   ", 5, '1', 0},
                                              {"Amount ($)", 7, '6', 0}};
// Must stay in step with kCustomerFields. Names are put in capitals, trailing spaces are dropped
// ("Zip   " gives ZIP) and characters other than letters become underscores: the space, the
// bracket, the dollar sign and the bracket of "Amount ($)" give the four at the end of AMOUNT____.
const std::vector<Column> kCustomerColumns = {{"LAST_NAME", 'C', 10, 0},
                                              {"BALANCE", 'N', 9, 2},
                                              {"SINCE", 'D', 8, 0},
                                              {"ZIP", 'C', 5, 0},
                                              {"AMOUNT____", 'N', 7, 0}};
// Every string is exactly 39 characters, the sum of the field widths 10 + 9 + 8 + 5 + 7, with no
// separator between the values; a change in length would shift the records after it. The byte 0x81
// is above ASCII on purpose: it must reach the table unchanged.
const std::vector<std::string> kCustomers = {"Smith        123.452020013112345     17",
                                             "M\x81ller       -12.001999070104109    250",
                                             "O'Neil         0.002001111199999      0"};

// Puts one extra byte after each record, so a customer record takes 40 bytes in the data file, not
// 39. The extra byte is not part of the record and does not appear in the table.
std::string data_file(const std::vector<std::string>& records, char extra = '\r') {
  std::string bytes;
  for (const std::string& r : records) bytes += r + extra;
  return bytes;
}

// The counter starts at 0, before a record is converted, so last = 3 gives four counts, 0 to 3.
std::string counts(unsigned last) {
  std::string out;
  for (unsigned i = 0; i <= last; ++i) out += "\rRecord " + std::to_string(i);
  return out;
}

// The whole of standard output for a run that ends well and skips no record. base is repeated as
// typed, directory included. A run with skipped records, a question or a warning on the same
// stream needs its text built by hand.
std::string completed(const std::string& base, unsigned records) {
  return std::string(kBanner) + "\nLoading " + base + ".hdr\nConverting " + base + ".dta\n" +
         counts(records) + "\nConversion successfully completed.\n";
}

// Each test gets a fresh fixture and with it a directory of its own. run() has to come before
// table(), because table() needs the days that run() noted.
class Qordan : public testing::Test {
 protected:
  // Runs qordan on base in the test's directory; the table's date is checked against the
  // clock and set to today.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                const std::function<void()>& in_child = {}) {
    // The day is taken on both sides of the run since midnight may pass during it; with both,
    // table() can accept either date in the header.
    before_ = today();
    RunResult result = run_qordan(dir_.dir, args, input, in_child);
    after_ = today();
    return result;
  }
  // Gives the table with its date made today's, so that it can be compared whole with
  // dbf_bytes(..., today()). Tests that look at a few bytes away from the date read the file
  // directly with dir_.read.
  std::string table(const std::string& name = "CUST.DBF") {
    return with_date(dir_.read(name), before_, after_, today());
  }

  // Tests that loop over several cases share this directory between the cases, so files of an
  // earlier case are still there unless the loop overwrites or removes them.
  ScratchDir dir_;
  std::string before_, after_;
};

TEST_F(Qordan, WithoutArgumentPrintsUsageAndTouchesNothing) {
  RunResult result = run({});
  EXPECT_EQ(result.out,
            std::string(kBanner) + "\n\nERROR: No filename specified.\n" +
                "\n\nUSAGE: QORDAN 'filename'   (Requires .dta & .hdr file in same directory.)\n");
  // A missing argument has a status of its own, apart from 1 for a failed conversion and 2 for an
  // aborted one.
  EXPECT_EQ(result.status, 255);
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(Qordan, ConvertsADatabase) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  // The second argument must change neither the output nor the table.
  RunResult result = run({"cust", "ignored-second-argument"});
  EXPECT_EQ(result.out, completed("cust", 3));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, kCustomers, today()));
  // The full listing also shows that no temporary file stays behind. Capitals sort before small
  // letters in byte order, hence CUST.DBF and CUST.cpg first.
  EXPECT_EQ(dir_.names(),
            (std::vector<std::string>{"CUST.DBF", "CUST.cpg", "cust.dta", "cust.hdr"}));
}

TEST_F(Qordan, LineFeedAndCarriageReturnHeadersGiveTheSameTable) {
  // The other tests use the default CR LF line ends; this header has bare line feeds, and the
  // expected table is the same one that ConvertsADatabase compares with.
  dir_.write("cust.hdr", fe_header(kCustomerFields, "\n"));
  dir_.write("cust.dta", data_file(kCustomers));
  ASSERT_EQ(run({"cust"}).status, 0);
  EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, kCustomers, today()));
}

TEST_F(Qordan, BaseNameWithADirectoryWritesTheTableThere) {
  ASSERT_EQ(mkdir(dir_.path("data").c_str(), 0777), 0);
  dir_.write("data/cust.hdr", fe_header(kCustomerFields));
  dir_.write("data/cust.dta", data_file(kCustomers));
  RunResult result = run({"data/cust"});
  EXPECT_EQ(result.out, completed("data/cust", 3));
  // Only the last part of the path is put in capitals: data/cust gives data/CUST.DBF, not
  // DATA/CUST.DBF.
  EXPECT_EQ(table("data/CUST.DBF"), dbf_bytes(kCustomerColumns, kCustomers, today()));
}

// Names beyond ASCII, as typed in a UTF-8 locale (Wine reads the command line by it), beside
// the database that a code page's best fit makes of one of them ("Omega" of "\u03A9mega"),
// which stays untouched: the table is made of the database named, under its own name, and
// the messages name it as typed.
TEST_F(Qordan, NamesBeyondAsciiAreTakenAsTyped) {
  // In the table's name only ASCII letters change case: the Greek capital stays while "mega"
  // becomes "MEGA", and the small Cyrillic letters stay small.
  const struct {
    std::string base, table_stem;
  } cases[] = {
      {"\u03A9mega", "\u03A9MEGA"},
      {"\u0434\u0430\u043D\u043D\u044B\u0435", "\u0434\u0430\u043D\u043D\u044B\u0435"},
      {"\u5BA2\u6237 \U0001F600", "\u5BA2\u6237 \U0001F600"},
  };
  // Holds a different record from kCustomers, so a table made from this database by mistake would
  // fail the comparison as well as the listing.
  dir_.write("Omega.hdr", fe_header(kCustomerFields));
  dir_.write("Omega.dta", data_file({"Decoy      000.002020013100000      0"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    dir_.write(c.base + ".hdr", fe_header(kCustomerFields));
    dir_.write(c.base + ".dta", data_file(kCustomers));
    // This test calls run_program itself and not run(), so it has to note the days around the run
    // for table().
    before_ = today();
    RunResult result = run_program({QORDAN_PATH, c.base}, dir_.dir, "", [] {
      // LC_ALL takes precedence over LANG, so setting LANG alone would have no effect where the
      // caller has LC_ALL set.
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
    });
    after_ = today();
    EXPECT_EQ(result.out, completed(c.base, 3));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(table(c.table_stem + ".DBF"), dbf_bytes(kCustomerColumns, kCustomers, today()));
    // The position of the non-ASCII names among the others differs from case to case, so the list
    // is sorted before it is compared with the directory's.
    std::vector<std::string> expected = {"Omega.dta", "Omega.hdr", c.table_stem + ".DBF",
                                         c.table_stem + ".cpg", c.base + ".dta", c.base + ".hdr"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir_.names(), expected);
    // Leaves just the Omega pair for the next case; otherwise the exact listing above would fail
    // from the second case on.
    for (const char* extension : {".DBF", ".cpg"}) {
      std::remove(dir_.path(c.table_stem + extension).c_str());
    }
    std::remove(dir_.path(c.base + ".hdr").c_str());
    std::remove(dir_.path(c.base + ".dta").c_str());
  }
}

// Linux takes a name as its bytes, whatever the locale: a byte that is no UTF-8 too.
TEST_F(Qordan, NamesAreTheirBytes) {
  // A single 0xE9 followed by a point is no valid UTF-8 sequence. The table's name keeps that byte
  // and puts the ASCII letters around it in capitals.
  dir_.write("caf\xe9.hdr", fe_header(kCustomerFields));
  dir_.write("caf\xe9.dta", data_file(kCustomers));
  RunResult result = run({"caf\xe9"});
  EXPECT_EQ(result.out, completed("caf\xe9", 3));
  EXPECT_EQ(table("CAF\xe9.DBF"), dbf_bytes(kCustomerColumns, kCustomers, today()));
}

// One data file read with the customer header, and the records expected in the table. counter is
// needed where records are skipped, because the counts then repeat and cannot be derived from the
// size of converted.
struct DataCase {
  const char* what;
  std::string data;
  std::vector<std::string> converted;
  std::string counter = "";  // the counts shown, when not 0 up to the records converted
};

// "\rRecord 0\rRecord 0\rRecord 1" for "0 0 1".
std::string shown_counts(const std::string& counts) {
  // Splits at single spaces. For "0 0 1" start goes 0, 2, 4; the last search finds no space, so
  // end becomes 5, and start = 6 ends the loop. An empty string gives an empty result.
  std::string out;
  size_t start = 0;
  while (start < counts.size()) {
    size_t end = counts.find(' ', start);
    if (end == std::string::npos) end = counts.size();
    out += "\rRecord " + counts.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

TEST_F(Qordan, ConvertsTheRecordsUpToTheEndOfTheData) {
  const std::string junk = "\x01\x02 trailing junk";
  // A record counts when its 39 bytes and the extra byte are all there: three letters, or 39 bytes
  // without the extra one, are dropped without an error. The marks 0x5C and 0xFE matter as the
  // first byte of a record; 0x5C hides whatever follows, even whole records. With 0xFE the counter
  // is shown again without going up: skip, convert, skip, convert gives 0, then 0 1 1 2.
  const std::vector<DataCase> cases = {
      {"empty data file", "", {}},
      {"a last partial record", data_file(kCustomers) + "Smi", kCustomers},
      {"one byte short of a whole record", data_file(kCustomers) + kCustomers[0], kCustomers},
      {"0x5C ends the data",
       data_file({kCustomers[0], "\\" + kCustomers[1].substr(1), kCustomers[2]}) + junk,
       {kCustomers[0]}},
      {"0x5C first", "\\" + kCustomers[0].substr(1) + "\r" + data_file(kCustomers), {}},
      {"0xFE records are skipped",
       data_file({"\xfe" + kCustomers[0].substr(1), kCustomers[1], "\xfe" + kCustomers[0].substr(1),
                  kCustomers[2]}),
       {kCustomers[1], kCustomers[2]},
       "0 0 1 1 2"},
      {"the extra byte of each record can be anything", data_file(kCustomers, '\0'), kCustomers},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the directory, so from the second one on the run also replaces the table of
    // the case before.
    dir_.write("cust.hdr", fe_header(kCustomerFields));
    dir_.write("cust.dta", c.data);
    RunResult result = run({"cust"});
    std::string expected = completed("cust", static_cast<unsigned>(c.converted.size()));
    // Without a counter string the counts run from 0 to the number of converted records, as
    // completed() writes them.
    if (!c.counter.empty()) {
      expected = std::string(kBanner) + "\nLoading cust.hdr\nConverting cust.dta\n" +
                 shown_counts(c.counter) + "\nConversion successfully completed.\n";
    }
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, c.converted, today()));
  }
}

TEST_F(Qordan, ReplacesAnExistingTableWhateverItsCase) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  // Much longer than the new table, which has three rows of 40 bytes after a short header: if the
  // old file were written over without being cut, the rest of the x's would show in the
  // comparison.
  dir_.write("CUST.DBF", std::string(5000, 'x'));
  ASSERT_EQ(run({"cust"}).status, 0);
  EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, kCustomers, today()));

  // Now the old table has its name in small letters. On a case-sensitive file system, writing
  // CUST.DBF alone would leave cust.dbf beside it; the listing below demands that it is gone.
  ASSERT_EQ(rename(dir_.path("CUST.DBF").c_str(), dir_.path("cust.dbf").c_str()), 0);
  // One record instead of three, so that the table of the first run cannot pass for the result of
  // the second.
  dir_.write("cust.dta", data_file({kCustomers[2]}));
  ASSERT_EQ(run({"cust"}).status, 0);
  EXPECT_EQ(dir_.names(),
            (std::vector<std::string>{"CUST.DBF", "CUST.cpg", "cust.dta", "cust.hdr"}));
  EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, {kCustomers[2]}, today()));
}

// The data file has to be found before the table is created and before the "Converting" line is
// printed: neither appears here.
TEST_F(Qordan, MissingDataFileCreatesNoTable) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  RunResult result = run({"cust"});
  EXPECT_EQ(result.out,
            std::string(kBanner) + "\nLoading cust.hdr\nError occurred during conversion.\n");
  // Standard output has no reason, so standard error gives the system's, with the name.
  EXPECT_EQ(result.err, "qordan: cust.dta: " + std::string(std::strerror(ENOENT)) + "\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(dir_.exists("CUST.DBF"));
}

TEST_F(Qordan, TableThatCannotBeReplacedIsAFailure) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  dir_.write("CUST.DBF", "read-only");
  // Takes away write permission, so the old table must survive with its content, and the run must
  // fail instead of removing the file and making a new one.
  ASSERT_EQ(chmod(dir_.path("CUST.DBF").c_str(), 0444), 0);
  RunResult result = run({"cust"});
  const std::string start =
      std::string(kBanner) + "\nLoading cust.hdr\nConverting cust.dta\nERROR: ";
  // Just the beginning and the end of the output are compared; the engine's message after "ERROR:
  // " is left open.
  EXPECT_EQ(result.out.substr(0, start.size()), start);
  const std::string end = "\nError occurred during conversion.\n";
  // Has to be an ASSERT: with a shorter output the subtraction below would wrap round to a huge
  // position and substr would throw.
  ASSERT_GE(result.out.size(), end.size());
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir_.read("CUST.DBF"), "read-only");
  // The engine's report, and the system's reason after it (in Windows' words there).
#ifdef WINE_RUN
  EXPECT_EQ(result.err.rfind("qordan: CUST.DBF: ", 0), 0u) << result.err;
  // The system's words differ under Wine, so the prefix and the single line end are checked in
  // place of the full text.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
#else
  EXPECT_EQ(result.err, "qordan: CUST.DBF: " + std::string(std::strerror(EACCES)) + "\n");
#endif
}

// An empty header means that no file is written at all for the case. line carries its own leading
// line feed, so an empty one adds nothing to the expected output.
struct HeaderFailure {
  const char* what;
  std::string base;
  std::string header;
  std::string line;  // the loader's own line, if any
  std::string err = "";  // what standard error says
};

TEST_F(Qordan, AFailedHeaderLoadCreatesNothingAndEndsWithTwoLines) {
  // One character over the limit of 75. The other sizes also sit just past a limit that the
  // messages name: 16 fields of 256 make a record of 4096 against 4095, and a name line of 258
  // characters stands against 257.
  const std::string long_base(76, 'n');
  const std::string very_long_base(300, 'v');
  std::vector<FeField> too_many(257, FeField{"F", 1, '1', 0});
  const std::vector<HeaderFailure> cases = {
      {"no header file", "none", "", "\n.hdr file not found.",
       "qordan: none.hdr: " + std::string(std::strerror(ENOENT)) + "\n"},
      {"count line with only the number", "cust", "FE\n1\nC\nA\nx\n1,1,1,0,N\n", ""},
      {"257 fields", "cust", fe_header(too_many), "\nToo many fields"},
      {"no fields", "cust", fe_header({}), "\nField count of 0 is invalid."},
      {"width 0", "cust", fe_header({{"A", 3, '1', 0}, {"B", 0, '1', 0}}),
       "\nField 2 width of 0 is invalid."},
      {"record size 4096", "cust", fe_header(std::vector<FeField>(16, FeField{"F", 256, '1', 0})),
       "\nRecord size of 4096 is larger than 4095."},
      {"a name line of 258 characters", "cust", fe_header({{std::string(258, 'x'), 3, '1', 0}}),
       "\nLine 4 of cust.hdr is longer than 257 characters."},
      {"base name of 76 characters", long_base, fe_header(kCustomerFields),
       "\nFile name is longer than 75 characters."},
  };
  for (const HeaderFailure& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.header.empty()) {
      dir_.write(c.base + ".hdr", c.header);
      // The data file is there and readable, so the failure can come from the header or the base
      // name alone.
      dir_.write(c.base + ".dta", data_file(kCustomers));
    }
    RunResult result = run({c.base});
    EXPECT_EQ(result.out, std::string(kBanner) + "\nLoading " + c.base + ".hdr" + c.line +
                              "\nError during fe .hdr load.\nError occurred during conversion.\n");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
    // The loader gives up before a table exists, so not even an empty one may be left, under
    // whatever base name.
    for (const std::string& name : dir_.names()) EXPECT_EQ(name.find(".DBF"), std::string::npos);
  }
  // Longer than the base name buffer: cut there, and refused all the same.
  RunResult result = run({very_long_base});
  EXPECT_EQ(result.out, std::string(kBanner) + "\nLoading " + very_long_base.substr(0, 199) +
                            ".hdr\nFile name is longer than 75 characters." +
                            "\nError during fe .hdr load.\nError occurred during conversion.\n");
  EXPECT_EQ(result.status, 1);
}

// A date of 6 digits in the table's 8 is no date; so the value check says, after the outcome.
const std::string kOddDateWarning =
    "qordan: warning: field 1 (WHEN) holds 1 value that is neither a date (YYYYMMDD) nor "
    "blank: record 1 \"201912  \"; pgdbf, dbfread and dbf refuse the table, other readers "
    "show another day or none: mend it in the .dta\n";

// A name as tab completion gives it (with .hdr, with the point, in another case) or one that
// looks like an option: the lines of a header not found, and one on standard error saying
// what to type.
TEST_F(Qordan, ANameThatIsNotTheBaseNameSaysWhatToType) {
  // The directories are needed for two things: the suggestion has to keep the path typed, and a
  // name with a space has to come back in quotes that the shell accepts, single ones on Linux and
  // double ones on Windows.
  ASSERT_EQ(mkdir(dir_.path("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.path("My Data").c_str(), 0755), 0);
  for (const char* base : {"cust", "sub/cust", "My Data/cust"}) {
    dir_.write(std::string(base) + ".hdr", fe_header(kCustomerFields));
    dir_.write(std::string(base) + ".dta", data_file(kCustomers));
  }
  // Here the capitals are in the extension. That cannot be cured by typing another base name, so
  // the advice is to rename the file.
  dir_.write("UP.HDR", fe_header(kCustomerFields));
  const struct {
    std::string typed;
    std::string err;
  } cases[] = {
      {"cust.hdr", "cust.hdr.hdr does not exist; the base name is given without .hdr: qordan cust"},
      {"cust.DTA", "cust.DTA.hdr does not exist; the base name is given without .DTA: qordan cust"},
      {"sub/cust.",
       "sub/cust..hdr does not exist; the base name is given without the point: qordan sub/cust"},
#ifdef WINE_RUN
      {"My Data/cust.hdr", "My Data/cust.hdr.hdr does not exist; the base name is given without "
                           ".hdr: qordan \"My Data/cust\""},
#else
      // Windows itself finds a name in another case.
      {"sub/CUST", "sub/CUST.hdr does not exist; it is spelt sub/cust.hdr: qordan sub/cust"},
      {"up", "up.hdr does not exist; there is UP.HDR, but the extension must be written .hdr: "
             "rename it"},
      {"My Data/cust.hdr", "My Data/cust.hdr.hdr does not exist; the base name is given without "
                           ".hdr: qordan 'My Data/cust'"},
#endif
      {"-h", "-h.hdr does not exist, and -h is not an option: the options are --help, --version "
             "and -q"},
      {"-V", "-V.hdr does not exist, and -V is not an option: the options are --help, --version "
             "and -q"},
      {"--hlep", "--hlep.hdr does not exist, and --hlep is not an option: the options are "
                 "--help, --version and -q"},
  };
  // Standard output stays what it is for any header not found; the help is confined to the one
  // line on standard error. The status stays 1 for the mistyped options too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    RunResult result = run({c.typed});
    EXPECT_EQ(result.out, std::string(kBanner) + "\nLoading " + c.typed +
                              ".hdr\n.hdr file not found.\nError during fe .hdr load."
                              "\nError occurred during conversion.\n");
    EXPECT_EQ(result.err, "qordan: " + c.err + "\n");
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_FALSE(dir_.exists("CUST.DBF"));
}

// -q and --quiet, before or after the base name: every line as without them but the counter;
// the same table and exit status.
TEST_F(Qordan, QuietLeavesOutTheCounterAndNothingElse) {
  // Removes each "\rRecord N" and nothing around it. The text up to the number is 8 characters, so
  // the digits start at at + 8; line feeds, questions and messages stay in place.
  const auto without_counts = [](std::string out) {
    for (size_t at; (at = out.find("\rRecord ")) != std::string::npos;) {
      size_t end = at + 8;
      while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
      out.erase(at, end - at);
    }
    return out;
  };
  // The three ways a run can end: status 0, 2 and 1. The failed one lacks its data file and
  // therefore shows no counts even without -q.
  const struct {
    const char* what;
    std::string input;  // the keys
    bool data;          // whether cust.dta is there
  } cases[] = {{"completed", "", true}, {"aborted", "\x1bY", true}, {"failed", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("cust.hdr", fe_header(kCustomerFields));
    if (c.data) dir_.write("cust.dta", data_file(kCustomers));
    // The run without the option is the yardstick: the quiet runs are compared with it and not
    // with fixed text.
    const RunResult counted = run({"cust"}, c.input);
    if (c.data) {
      // Guards the test itself: if the normal run showed no counts, the comparisons below would
      // pass without proving anything.
      ASSERT_NE(counted.out, without_counts(counted.out));  // counts to leave out
    }
    // Kept now, because the quiet runs write to the same CUST.DBF. The failed case has no table to
    // read.
    const std::string counted_table = c.data ? table() : "";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "cust"}, std::vector<std::string>{"cust", "--quiet"}}) {
      SCOPED_TRACE(args[0]);
      const RunResult quiet = run(args, c.input);
      EXPECT_EQ(quiet.out, without_counts(counted.out));
      EXPECT_EQ(quiet.out.find("Record"), std::string::npos);
      EXPECT_EQ(quiet.err, counted.err);
      EXPECT_EQ(quiet.status, counted.status);
      if (c.data) {
        EXPECT_EQ(table(), counted_table);
      }
    }
    // Needed for the last case: a cust.dta left from the one before would let the conversion
    // succeed where it should fail.
    for (const std::string& name : dir_.names()) std::remove(dir_.path(name).c_str());
  }
}

TEST_F(Qordan, FieldsGoToTheTablesOwnPlaces) {
  // A date 6 wide and a numeric 25 wide in the header; the table holds 8 and 19.
  dir_.write("odd.hdr",
             fe_header({{"When", 6, '3', 0}, {"Total", 25, '5', 2}, {"Code", 3, '1', 0}}));
  // The record is cut by the header's widths, 6 + 25 + 3 = 34 bytes, and not by the table's 8 + 19
  // + 3.
  dir_.write("odd.dta", data_file({"201912"
                                   "1234567890123456789012345"
                                   "abc"}));
  RunResult result = run({"odd"});
  EXPECT_EQ(result.out, completed("odd", 1));
  EXPECT_EQ(result.status, 0);
  // Said once per field, on standard error only.
  EXPECT_EQ(result.err,
            "qordan: warning: field 1 (WHEN) is 6 wide in the header: its values are fitted to "
            "the table's width of 8\n"
            "qordan: warning: field 2 (TOTAL) is 25 wide in the header: its values are fitted "
            "to the table's width of 19; one still longer becomes asterisks, which pgdbf "
            "refuses and other readers show as empty\n" +
            kOddDateWarning);
  // The six digits are padded on the right to 8. The 25 digits cannot fit in 19 places, and a cut
  // number would be a wrong one, so the field is filled with 19 asterisks.
  EXPECT_EQ(table("ODD.DBF"),
            dbf_bytes({{"WHEN", 'D', 8, 0}, {"TOTAL", 'N', 19, 2}, {"CODE", 'C', 3, 0}},
                      {"201912  *******************abc"}, today()));
  // A number that fits the table's width is right-aligned in it, whole.
  dir_.write("odd.dta", data_file({"201912"
                                   "   -1234567.89          "
                                   " "
                                   "abc"}));
  ASSERT_EQ(run({"odd"}).status, 0);
  // The blanks around the number do not count towards its width: -1234567.89 has 11 characters and
  // gets 8 blanks before it to fill 19. Together with the 2 that pad the date, 10 blanks stand
  // between the two values.
  EXPECT_EQ(table("ODD.DBF"),
            dbf_bytes({{"WHEN", 'D', 8, 0}, {"TOTAL", 'N', 19, 2}, {"CODE", 'C', 3, 0}},
                      {"201912          -1234567.89abc"}, today()));
}

TEST_F(Qordan, WarningsComeOnLinesOfTheirOwnWhereBothStreamsGoToOneFile) {
  dir_.write("odd.hdr", fe_header({{"When", 6, '3', 0}}));
  dir_.write("odd.dta", data_file({"201912"}));
  // Sends standard error into the pipe of standard output, so the order of the two streams becomes
  // visible. It holds just if standard output is flushed before a warning is written.
  RunResult result = run_program({QORDAN_PATH, "odd"}, dir_.dir, "", [] { dup2(1, 2); });
  EXPECT_EQ(result.status, 0);
  // completed() does not fit here, as the width warning comes between the "Converting" line and
  // the first count, and the value warning after the outcome.
  EXPECT_EQ(result.out, std::string(kBanner) + "\nLoading odd.hdr\nConverting odd.dta\n" +
                            "qordan: warning: field 1 (WHEN) is 6 wide in the header: its values "
                            "are fitted to the table's width of 8\n" +
                            counts(1) + "\nConversion successfully completed.\n" +
                            kOddDateWarning);
}

TEST_F(Qordan, DatesAndNumbersReadersCannotTakeAreCopiedAndSaidAfterTheOutcome) {
  const std::vector<FeField> fields = {
      {"Name", 4, '1', 0}, {"Since", 8, '3', 0}, {"Total", 6, '5', 2}, {"Count", 3, '6', 0}};
  // Every record is 4 + 8 + 6 + 3 = 21 bytes. Dan's blank values and Eve's 29 February of the leap
  // year 2000 are accepted; 30 February, 00000000, a decimal comma and letters are not. Four dates
  // are wrong, in records 2, 3, 6 and 7, and the warning quotes three and counts the last as "1
  // more".
  const std::vector<std::string> records = {
      "Anna20200131  1.50 17", "Ben 00000000 12,50  1", "Cid 19890230  3.00  2",
      "Dan" + std::string(18, ' '), "Eve 20000229abc     3", "Fay 2001-1-1  0.50 x1",
      "Gus 00000000  1.00  4"};
  // A skipped record is no table record: the numbers are the table's.
  const std::string bytes = data_file({records[0], records[1]}) + "\xFE" + std::string(20, 'x') +
                            "\r" + data_file({records.begin() + 2, records.end()});
  dir_.write("cust.hdr", fe_header(fields));
  dir_.write("cust.dta", bytes);
  RunResult result = run({"cust"});
  // As without the warnings: the count of the skipped record is shown twice.
  EXPECT_EQ(result.out, std::string(kBanner) + "\nLoading cust.hdr\nConverting cust.dta\n" +
                            counts(2) + "\rRecord 2" + counts(7).substr(counts(2).size()) +
                            "\nConversion successfully completed.\n");
  // Values that readers refuse are a warning and not a failure: the status stays 0.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "qordan: warning: field 2 (SINCE) holds 4 values that are neither a date (YYYYMMDD) "
            "nor blank: record 2 \"00000000\", record 3 \"19890230\", record 6 \"2001-1-1\" "
            "and 1 more; pgdbf, dbfread and dbf refuse the table, other readers show another "
            "day or none: mend them in the .dta\n"
            "qordan: warning: field 3 (TOTAL) holds 2 values that are not a number: record 2 "
            "\"12,50\", record 5 \"abc\"; pgdbf, dbfread and dbf refuse the table, other "
            "readers show 0, the leading digits or nothing: mend them in the .dta\n"
            "qordan: warning: field 4 (COUNT) holds 1 value that is not a number: record 6 "
            "\"x1\"; pgdbf, dbfread and dbf refuse the table, other readers show 0, the "
            "leading digits or nothing: mend it in the .dta\n");
  // The doubtful values stand in the table byte for byte; nothing is mended or blanked.
  EXPECT_EQ(table(), dbf_bytes({{"NAME", 'C', 4, 0},
                                {"SINCE", 'D', 8, 0},
                                {"TOTAL", 'N', 6, 2},
                                {"COUNT", 'N', 3, 0}},
                               records, today()));
}

TEST_F(Qordan, NamesAndWidthsReadersGetWrongAreWarnedOfOnStandardError) {
  // Both customer names are cut to 10 characters and become CUSTOMER_N. The width of 256 does not
  // fit in the single length byte of a classic DBF field description, which is why readers go
  // wrong on it.
  const std::vector<FeField> fields = {
      {"Customer Name", 3, '1', 0}, {"Customer Number", 3, '1', 0}, {"Notes", 256, '1', 0}};
  const std::vector<std::string> records = {"abc123" + std::string(256, 'n')};
  dir_.write("cust.hdr", fe_header(fields));
  dir_.write("cust.dta", data_file(records));
  RunResult result = run({"cust"});
  EXPECT_EQ(result.out, completed("cust", 1));  // as without the warnings
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "qordan: warning: field 2 becomes CUSTOMER_N, the name of field 1: dbffile "
            "refuses the table, most readers keep one of the two columns; rename one in the "
            ".hdr so that their first 10 characters differ\n"
            "qordan: warning: field 3 (NOTES) is 256 wide: LibreOffice, GDAL and dbview "
            "misplace the fields after it, SheetJS opens no sheet, node-dbf loses a record, "
            "dbf-reader refuses the file; split it in the .hdr into fields of at most 254\n");
  // The warnings change nothing in the table: it has two columns of the same name and one that is
  // 256 wide.
  EXPECT_EQ(
      table(),
      dbf_bytes({{"CUSTOMER_N", 'C', 3, 0}, {"CUSTOMER_N", 'C', 3, 0}, {"NOTES", 'C', 256, 0}},
                records, today()));
  // The code page name alone, without a line end.
  EXPECT_EQ(dir_.read("CUST.cpg"), "CP437");
}

TEST_F(Qordan, ACodePageFileThatCannotBeWrittenCostsNoDataAndIsSaidOnStandardError) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  // A directory of that name cannot be opened or replaced as a file, whatever the permissions are.
  ASSERT_EQ(mkdir(dir_.path("CUST.cpg").c_str(), 0755), 0);  // in the way of the file
  RunResult result = run({"cust"});
  EXPECT_EQ(result.out, completed("cust", 3));
  EXPECT_EQ(result.status, 0);
  // The engine's report of the file (its words depend on how the system refuses it), then
  // what it means for readers.
  EXPECT_EQ(result.err.rfind("\nERROR: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("\nCUST.cpg\n"), std::string::npos) << result.err;
  // The last words on standard error say what the failure means to the user; the table itself is
  // complete and the status is 0.
  EXPECT_TRUE(result.err.ends_with(
      "\nqordan: warning: no code-page file beside the table: readers need to be told that "
      "its text is CP437\n"))
      << result.err;
  EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, kCustomers, today()));
}

TEST_F(Qordan, ACodePageFileThatIsALinkIsReplacedAndWhatItPointsToKept) {
  // Another program's file, reached by a link in the code-page file's place: the new
  // code-page file takes the link's place, and the file it pointed to stays as it was.
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  ASSERT_EQ(mkdir(dir_.path("elsewhere").c_str(), 0755), 0);
  const std::string precious = "another program's file, which must stay as it is\n";
  dir_.write("elsewhere/precious", precious);
  // The target of a relative link is looked up from the link's own directory, so this points to
  // the file written just above.
  ASSERT_EQ(symlink("elsewhere/precious", dir_.path("CUST.cpg").c_str()), 0);
  RunResult result = run({"cust"});
  EXPECT_EQ(result.out, completed("cust", 3));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  struct stat st;
  // lstat looks at the link itself. stat would follow it and report a regular file even if the
  // link were still in place.
  ASSERT_EQ(lstat(dir_.path("CUST.cpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir_.read("CUST.cpg"), "CP437");
  EXPECT_EQ(dir_.read("elsewhere/precious"), precious);
  // Also shows that no helper file from the replacement is left.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"CUST.DBF", "CUST.cpg", "cust.dta",
                                                    "cust.hdr", "elsewhere"}));
}

TEST_F(Qordan, EscThenNOrTheEndOfInputGoesOn) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  // Esc halts the conversion with a question. In the second case the input ends right after it,
  // and the missing answer counts as no; otherwise a run with closed input would hang or lose
  // data.
  for (const char* keys : {"\x1bn", "\x1b"}) {
    RunResult result = run({"cust"}, keys);
    EXPECT_EQ(result.out, std::string(kBanner) +
                              "\nLoading cust.hdr\nConverting cust.dta\n\rRecord 0"
                              "\nAbort conversion (Y/N)? \n\rRecord 1\rRecord 2\rRecord 3"
                              "\nConversion successfully completed.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, kCustomers, today()));
  }
}

// The key is looked at after a record has been converted but before its count is shown: the table
// holds one record while the last count on screen is 0. The table stays valid, with the header and
// row of a one-record table, and the status is 2.
TEST_F(Qordan, EscThenYAbortsAfterTheFirstRecord) {
  dir_.write("cust.hdr", fe_header(kCustomerFields));
  dir_.write("cust.dta", data_file(kCustomers));
  for (const char* keys : {"\x1bY", "\x1by"}) {
    RunResult result = run({"cust"}, keys);
    EXPECT_EQ(result.out, std::string(kBanner) +
                              "\nLoading cust.hdr\nConverting cust.dta\n\rRecord 0"
                              "\nAbort conversion (Y/N)? \nConversion aborted.\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(table(), dbf_bytes(kCustomerColumns, {kCustomers[0]}, today()));
  }
}

TEST_F(Qordan, KeysWaitingOnStandardInputAreTakenOneAfterEachRecord) {
  // 'a' is dropped after record 1, Esc x after record 2 asks and goes on, Esc Y after record
  // 3 aborts: from a file and from a pipe that holds them all.
  dir_.write("five.hdr", fe_header({{"Name", 10, '1', 0}}));
  dir_.write("five.dta", data_file({"one       ", "two       ", "three     ", "four      ",
                                    "five      "}));
  // A key other than Esc is used up without effect, and an answer other than Y, here x, goes on.
  // The table shows how far it got: three rows out of five.
  const std::string keys = "a\x1bx\x1bY";
  dir_.write("keys", keys);
  const std::string keys_file = dir_.path("keys");
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "a file" : "a pipe");
    RunResult result = run({"five"}, from_file ? "" : keys, [&] {
      if (!from_file) return;
      const int fd = open(keys_file.c_str(), O_RDONLY);
      // A failed set-up ends the child with 125, which cannot be mistaken for the expected 2.
      // _exit leaves out the exit handlers inherited from the test program.
      if (fd < 0 || dup2(fd, 0) != 0) _exit(125);
    });
    EXPECT_EQ(result.out, std::string(kBanner) +
                              "\nLoading five.hdr\nConverting five.dta\n\rRecord 0\rRecord 1"
                              "\nAbort conversion (Y/N)? \n\rRecord 2"
                              "\nAbort conversion (Y/N)? \nConversion aborted.\n");
    EXPECT_EQ(result.status, 2);
    const std::string table = dir_.read("FIVE.DBF");
    // Byte 4 is the lowest byte of the record count in the table's header: the three records
    // written before the abort, not the five in the data.
    EXPECT_EQ(table[4], 3);
    // After the header, a row is a blank as deletion mark and the 10 characters; the byte 0x1A
    // ends the table, after an abort too.
    EXPECT_EQ(table.substr(dbf_header_length(1)), " one       "
                                                       " two       "
                                                       " three     \x1a");
  }
}

TEST_F(Qordan, InterruptDuringAConversionIsIgnored) {
  // big.dta is a FIFO that the test feeds: the conversion waits there, its first records on
  // file, while the interrupts come, however fast it converts; then the rest arrives.
  const int records = 200000;
  const int first_part = 1000;
  dir_.write("big.hdr", fe_header({{"Name", 10, '1', 0}}));
  ASSERT_EQ(mkfifo(dir_.path("big.dta").c_str(), 0600), 0);
  std::string data;
  for (int i = 0; i < records; ++i) data += "0123456789\r";
  int input_fd, output_fd;
  pid_t pid = start_qordan(dir_.dir, {"big"}, &input_fd, &output_fd);
  // qordan opens the FIFO once the header is loaded (no reader yet: ENXIO).
  int fifo = -1;
  // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it, so the
  // test tries about once a millisecond, up to 60000 times. Another error, or the end of qordan,
  // stops the wait and leaves fifo at -1.
  for (int tries = 0; tries < 60000 && !has_ended(pid); ++tries) {
    fifo = open(dir_.path("big.dta").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo >= 0 || errno != ENXIO) break;
    usleep(1000);
  }
  const size_t first_bytes = static_cast<size_t>(first_part) * 11;
  // Done from left to right, and the first failure stops it. Clearing O_NONBLOCK lets the later
  // writes wait for room where they would otherwise fail with EAGAIN. A record of 10 characters
  // and its extra byte is as long as a table row with its deletion mark, so first_bytes, 11000,
  // serves for both files.
  const bool waiting =
      fifo >= 0 && fcntl(fifo, F_SETFL, 0) == 0 &&
      write(fifo, data.data(), first_bytes) == static_cast<ssize_t>(first_bytes) &&
      wait_for_size(dir_.path("BIG.DBF"), dbf_header_length(1) + first_bytes + 1, pid);
  // Without the wait the signals could arrive before qordan is set up, or after it has ended, and
  // the test would prove nothing.
  if (waiting) {
    for (int i = 0; i < 5; ++i) kill(pid, SIGINT);  // it has not ended, nor been reaped
  }
  // The rest from a thread of its own, while this one reads what qordan prints.
  std::thread rest([&] {
    // With a single thread both sides could block for good: the test on a full FIFO, qordan on a
    // full output pipe. A write may take part of the data, so the loop goes on from what was sent.
    for (size_t sent = first_bytes; waiting && sent < data.size();) {
      const ssize_t n = write(fifo, data.data() + sent, data.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // Closing tells qordan that the data has ended; without it the conversion would go on waiting.
    // It is done even when waiting is false, so that the reading below can come to an end.
    if (fifo >= 0) close(fifo);
  });
  close(input_fd);
  std::string out;
  char block[1 << 16];
  ssize_t got;
  // Ends when read returns 0, once no process holds the writing end of the pipe any more.
  while ((got = read(output_fd, block, sizeof block)) > 0)
    out.append(block, static_cast<size_t>(got));
  close(output_fd);
  // Must come before the first ASSERT: a failed one returns from the test, and destroying a thread
  // that was not joined ends the whole test program.
  rest.join();
  const int status = wait_for(pid);
  // Checked this late so that the process has been reaped and the descriptors closed even when the
  // set-up failed.
  ASSERT_TRUE(waiting) << "the conversion never waited with its first records on file\n" << out;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, completed("big", records));
  std::string table = dir_.read("BIG.DBF");
  // substr throws when its position lies beyond the end, so a table that is too short stops the
  // test here.
  ASSERT_GE(table.size(), 8u);
  // The record count, lowest byte first: 0x00030D40 is 3 * 65536 + 3392 = 200000. The length 4 is
  // given because the last byte is zero and would otherwise end the string after three.
  EXPECT_EQ(table.substr(4, 4), std::string("\x40\x0d\x03\x00", 4));  // 200000
}

}  // namespace
