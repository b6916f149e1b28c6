/*
 * Runs the header loader over small FileExpress headers built as text and checks its result, its
 * printed lines and the field table it fills. Helper functions assemble the header's opening lines
 * and the three lines of a field; the fixture writes them to a .hdr file in a scratch directory,
 * loads it into a fresh table and turns the table into comparable values. Most cases are rows of
 * one list, each pairing a text with the expected output and fields, or with a marker for a
 * refused load. Separate tests look at the record size, the raw name bytes, the file size limit, a
 * missing file and the base name length, and the DOS text conversion is tested directly on
 * strings.
 */
#include "converter/header_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/printed.h"
#include "tests/support/scratch_dir.h"

namespace {

// A comparable copy of one loaded FieldDef, with its widths as plain int.
struct Field {
  std::string name;  // the 11 name bytes up to the first zero
  // The dBASE letter D, N or C that the loader derives, not the code written in the header: '5' in
  // the text is 'N' here.
  char type;
  int width;
  int decimals;
};

// One field's three lines, the third as "width,1,type,decimals" + tail.
std::string field_lines(const std::string& name, const std::string& width, char type_code,
                        const std::string& decimals = "0", const std::string& tail = ",0") {
  // Width and decimals are strings so that a case can write them in octal, in hexadecimal, with a
  // sign or too large to fit. The loader reads two characters after the decimals, so the default
  // tail ",0" supplies exactly those and leaves nothing before the line feed.
  return name + "\nscreen text\n" + width + ",1," + type_code + "," + decimals + tail + "\n";
}

// The text after the number in count_line matters: the loader needs at least one character there,
// so "12" alone is refused while "12 " loads.
std::string header(const std::string& count_line, const std::string& fields) {
  return "FileExpress database\n" + count_line + "\nCustomers\n" + fields;
}

// Type code '1' gives 'C', and expected_many builds the matching table; names and type have to
// stay the same in both.
std::string many_fields(int count, const std::string& width = "4") {
  std::string fields;
  for (int i = 0; i < count; ++i) fields += field_lines("F" + std::to_string(i), width, '1');
  return fields;
}

// Puts a CR before each LF, so one case can be loaded with both line ends and must give the same
// fields.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each test runs in a directory of its own, so that base names are short and relative.
class LoadHeader : public testing::Test {
 protected:
  // The current directory belongs to the whole process, so tests of this fixture cannot run at the
  // same time in one process.
  void SetUp() override { std::filesystem::current_path(dir_.dir); }
  // Leaves the directory before dir_ is destroyed, which happens after TearDown; Windows does not
  // remove a directory that is still current.
  void TearDown() override { std::filesystem::current_path(std::filesystem::temp_directory_path()); }

  // Loads `text` as base.hdr: the result, with everything printed in *printed.
  int load(const std::string& base, const std::string& text, std::string* printed) {
    // Binary mode keeps each CR, LF and 0x1A as the case wrote it. The stream is a temporary, so
    // it is flushed and closed at the end of this statement, before the loader opens the file. An
    // existing file of that name is replaced.
    std::ofstream(base + ".hdr", std::ios::binary) << text;
    return load_from(base, printed);
  }
  int load_from(const std::string& base, std::string* printed) {
    // The loader fills the table step by step, so fields of an earlier case could otherwise pass
    // for fields of this one.
    table_ = FieldTable{};
    int result = 0;
    *printed = printed_by([&](FILE* out) { result = load_header_from(base.c_str(), &table_, out); });
    return result;
  }
  // Meaningful only after a load that returned 0: a refused header may already have set
  // field_count and some of the fields. strnlen is needed because a name that fills its array has
  // no closing zero.
  std::vector<Field> loaded() const {
    std::vector<Field> fields;
    for (int i = 0; i < table_.field_count; ++i) {
      const FieldDef& f = table_.fields[i];
      fields.push_back(
          {std::string(f.name, strnlen(f.name, sizeof f.name)), f.type, f.width, f.decimals});
    }
    return fields;
  }

  ScratchDir dir_;
  FieldTable table_{};
};

// Lets whole vectors be compared, both against the expected fields and against kRefused.
bool operator==(const Field& a, const Field& b) {
  return a.name == b.name && a.type == b.type && a.width == b.width && a.decimals == b.decimals;
}
// GoogleTest finds this by its name and argument type, and prints readable fields when a
// comparison fails.
void PrintTo(const Field& f, std::ostream* os) {
  *os << "{" << f.name << " " << f.type << " " << f.width << "," << f.decimals << "}";
}

struct HeaderCase {
  const char* what;
  std::string text;
  // Empty for a load that succeeds, and also for a text that simply does not match the format,
  // which the loader refuses without a line of its own.
  std::string printed_after_loading;  // what follows "\nLoading base.hdr"
  std::vector<Field> fields;          // the table loaded, or kRefused
};

// The load fails.
const std::vector<Field> kRefused = {{"(refused)", '?', 0, 0}};

// Counterpart of many_fields: F0, F1 and so on, type 'C', no decimals.
std::vector<Field> expected_many(int count, int width) {
  std::vector<Field> fields;
  for (int i = 0; i < count; ++i) fields.push_back({"F" + std::to_string(i), 'C', width, 0});
  return fields;
}

const std::string kLine257(257, 'x');
const std::string kLine79(79, 'y');

// Several numbers are chosen so that a narrowing read would make them look valid. 4294967297 is
// 2^32 + 1 and would wrap to 1 in 32 bits, just as -4294967295 and 0x100000001 would, and 65538
// would wrap to 2 in 16 bits. Each such header would then load, so the expected refusal shows that
// the range is checked before the value is narrowed.
std::vector<HeaderCase> header_cases() {
  // Dropping the last four characters of this text removes "2,0" and its line feed, so a 0x1A put
  // there ends the header after "8,1,5,". The read then finds three of its six items and the load
  // fails without a message.
  const std::string two =
      field_lines("Last Name", "10", '1') + field_lines("Amount ($)", "8", '5', "2");
  // Each character that is not a letter or digit becomes one '_', so the blank, both brackets and
  // the '$' of "Amount ($)" give four.
  const std::vector<Field> two_fields = {{"Last_Name", 'C', 10, 0}, {"Amount____", 'N', 8, 2}};
  const std::vector<Field> twelve = expected_many(12, 4);
  // Where a third line ends right after the decimals, the line feed counts as the first of the two
  // characters and the next line's first letter as the second. In the matching case 'B' of "Bee"
  // is taken, "ee" is skipped as the rest of the line, and "3,1,1,0,x" becomes the next field's
  // name, "3_1_1_0_x". Numbers follow C notation: 010 is 8, while 08 stops after the 0 and finds
  // no comma.
  return {
      {"two fields, LF", header("2 fields", two), "", two_fields},
      {"two fields, CR LF", crlf(header("2 fields", two)), "", two_fields},
      {"0x1A ends the text",
       header("2 fields", two) + "\x1a"
                                 "junk\n",
       "", two_fields},
      {"0x1A inside the last field", header("2 fields", two.substr(0, two.size() - 4)) + "\x1a,0\n",
       "", kRefused},
      {"empty lines and blanks between items",
       "Title\n\n  2 fields\n\n\nCustomers\n\n" + field_lines("Last Name", "10", '1') + "\n\n" +
           field_lines("Amount ($)", "8", '5', "2"),
       "", two_fields},
      {"count line with only the number", header("12", many_fields(12)), "", kRefused},
      {"count line with a blank after the number", header("12 ", many_fields(12)), "", twelve},
      {"count in hexadecimal", header("0xC fields", many_fields(12)), "", twelve},
      {"256 fields", header("256 fields", many_fields(256, "1")), "", expected_many(256, 1)},
      {"257 fields", header("257 fields", many_fields(257, "1")), "\nToo many fields", kRefused},
      {"no fields", header("0 fields", ""), "\nField count of 0 is invalid.", kRefused},
      {"negative field count", header("-3 fields", ""), "\nField count of -3 is invalid.",
       kRefused},
      {"widths 1 and 256",
       header("2 fields", field_lines("A", "1", '1') + field_lines("B", "256", '1')),
       "",
       {{"A", 'C', 1, 0}, {"B", 'C', 256, 0}}},
      {"width 0", header("1 field", field_lines("A", "0", '1')), "\nField 1 width of 0 is invalid.",
       kRefused},
      {"width 257 on the second field",
       header("2 fields", field_lines("A", "1", '1') + field_lines("B", "257", '1')),
       "\nField 2 width of 257 is invalid.", kRefused},
      {"negative width", header("1 field", field_lines("A", "-5", '1')),
       "\nField 1 width of -5 is invalid.", kRefused},
      {"width 08 is octal 0 then no comma", header("1 field", field_lines("A", "08", '1')), "",
       kRefused},
      {"width 010 is octal 8",
       header("1 field", field_lines("A", "010", '3')),
       "",
       {{"A", 'D', 8, 0}}},
      {"type codes",
       header("8 fields", field_lines("D3", "8", '3') + field_lines("N5", "5", '5') +
                              field_lines("N6", "6", '6') + field_lines("C1", "1", '1') +
                              field_lines("C4", "4", '4') + field_lines("C7", "7", '7') +
                              field_lines("CA", "2", 'A') + field_lines("Cn", "3", 'n')),
       "",
       {{"D3", 'D', 8, 0},
        {"N5", 'N', 5, 0},
        {"N6", 'N', 6, 0},
        {"C1", 'C', 1, 0},
        {"C4", 'C', 4, 0},
        {"C7", 'C', 7, 0},
        {"CA", 'C', 2, 0},
        {"Cn", 'C', 3, 0}}},
      {"a blank as the type code",
       header("1 field", field_lines("A", "3", ' ')),
       "",
       {{"A", 'C', 3, 0}}},
      {"names: blank inside, blanks at the end, punctuation, long, 8-bit",
       header("5 fields", field_lines("First Name", "5", '1') + field_lines("Zip   ", "5", '1') +
                              field_lines("E-Mail.addr", "5", '1') +
                              field_lines("Customer Number", "5", '5') +
                              field_lines("M\x81nze", "5", '1')),
       "",
       {{"First_Name", 'C', 5, 0},
        {"Zip   ", 'C', 5, 0},
        {"E_Mail_addr", 'C', 5, 0},
        {"Customer_Nu", 'N', 5, 0},
        {"M_nze", 'C', 5, 0}}},
      {"equal names after sanitising load as they are",
       header("2 fields",
              field_lines("Customer Name", "5", '1') + field_lines("Customer Number", "5", '1')),
       "",
       {{"Customer_Na", 'C', 5, 0}, {"Customer_Nu", 'C', 5, 0}}},
      {"signed decimals and a line feed as the second character after them",
       header("1 field", field_lines("A", "+7", '5', "-1", "x")),
       "",
       {{"A", 'N', 7, -1}}},
      {"third line ending right after the decimals, last field",
       header("1 field", field_lines("A", "7", '5', "2", "")), "", kRefused},
      {"third line ending right after the decimals, then out of step",
       header("2 fields", field_lines("A", "7", '5', "2", "") + field_lines("Bee", "3", '1')), "",
       kRefused},
      {"third line ending right after the decimals, out of step but matching",
       header("2 fields",
              field_lines("A", "7", '5', "2", "") + "Bee\n3,1,1,0,x\nfree\n4,1,1,0,x\n"),
       "",
       {{"A", 'N', 7, 2}, {"3_1_1_0_x", 'C', 4, 0}}},
      {"a blank before a comma", header("1 field", "A\nfree\n7 ,1,1,0,x\n"), "", kRefused},
      {"line 1 missing", "\n2 fields\nCustomers\n" + two, "", kRefused},
      {"empty file", "", "", kRefused},
      {"line 1 of 257 characters",
       kLine257 + "\n1 f\nC\n" + field_lines("A", "1", '1'),
       "",
       {{"A", 'C', 1, 0}}},
      {"line 1 of 258 characters", kLine257 + "x\n1 f\nC\n" + field_lines("A", "1", '1'),
       "\nLine 1 of base.hdr is longer than 257 characters.", kRefused},
      {"count line with 79 characters after the number",
       "T\n1" + kLine79 + "\nC\n" + field_lines("A", "1", '1'),
       "",
       {{"A", 'C', 1, 0}}},
      {"count line with 80 characters after the number",
       "T\n1" + kLine79 + "y\nC\n" + field_lines("A", "1", '1'),
       "\nLine 2 of base.hdr is longer than 79 characters.", kRefused},
      {"line 3 of 258 characters", "T\n1 f\n" + kLine257 + "x\n" + field_lines("A", "1", '1'),
       "\nLine 3 of base.hdr is longer than 257 characters.", kRefused},
      {"name line of 257 characters",
       header("1 field", field_lines(kLine257, "1", '1')),
       "",
       {{"xxxxxxxxxxx", 'C', 1, 0}}},
      {"name line of 258 characters on the second field",
       header("2 fields", field_lines("A", "1", '1') + field_lines(kLine257 + "x", "1", '1')),
       "\nLine 7 of base.hdr is longer than 257 characters.", kRefused},
      {"second field line of 80 characters", header("1 field", "A\n" + kLine79 + "y\n1,1,1,0,x\n"),
       "\nLine 5 of base.hdr is longer than 79 characters.", kRefused},
      {"second field line of 79 characters",
       header("1 field", "A\n" + kLine79 + "\n1,1,1,0,x\n"),
       "",
       {{"A", 'C', 1, 0}}},
      {"79 characters after the decimals and the two that follow them",
       header("1 field", "A\nfree\n1,1,1,0,x" + kLine79 + "\n"),
       "",
       {{"A", 'C', 1, 0}}},
      {"80 characters after the decimals and the two that follow them",
       header("1 field", "A\nfree\n1,1,1,0,x" + kLine79 + "y\n"),
       "\nLine 6 of base.hdr is longer than 79 characters.", kRefused},
      {"field count beyond an int", header("4294967297 fields", many_fields(1)),
       "\nField count is out of range.", kRefused},
      {"field count beyond a long long", header("99999999999999999999999 f", many_fields(1)),
       "\nField count is out of range.", kRefused},
      {"width beyond an int",
       header("2 fields", field_lines("A", "1", '1') + field_lines("B", "4294967297", '1')),
       "\nField 2 holds a number out of range.", kRefused},
      {"negative width beyond an int", header("1 field", field_lines("A", "-4294967295", '1')),
       "\nField 1 holds a number out of range.", kRefused},
      {"position beyond an int", header("1 field", "A\nfree\n1,0x100000001,1,0,x\n"),
       "\nField 1 holds a number out of range.", kRefused},
      {"decimals beyond 16 bits", header("1 field", field_lines("A", "5", '5', "65538")),
       "\nField 1 holds a number out of range.", kRefused},
      {"the largest numbers that fit",
       header("1 field", "A\nfree\n256,2147483647,5,-32768,x\n"),
       "",
       {{"A", 'N', 256, -32768}}},
      {"record size 4095",
       header("16 fields", many_fields(15, "256") + field_lines("F15", "255", '1')), "",
       [] {
         // Sixteen widths of 256 make 4096, one more than a record may hold; 255 in the last field
         // brings the sum to 4095.
         std::vector<Field> fields = expected_many(16, 256);
         fields.back().width = 255;
         return fields;
       }()},
      {"record size 4096", header("16 fields", many_fields(16, "256")),
       "\nRecord size of 4096 is larger than 4095.", kRefused},
  };
}

TEST_F(LoadHeader, LoadsOrRefusesEachHeader) {
  for (const HeaderCase& c : header_cases()) {
    // Names the case in a failure message, since all cases share these checks.
    SCOPED_TRACE(c.what);
    std::string printed;
    int result = load("base", c.text, &printed);
    // Checked for refused headers too, so a refusal for the wrong reason fails the test. EXPECT
    // rather than ASSERT lets the remaining cases run.
    EXPECT_EQ(printed, "\nLoading base.hdr" + c.printed_after_loading);
    // No load can produce kRefused: its name has brackets, which the loader replaces, and its
    // width of 0 is invalid.
    if (c.fields == kRefused) {
      EXPECT_EQ(result, -1);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(loaded(), c.fields);
    }
  }
}

TEST_F(LoadHeader, CountsTheRecordSize) {
  std::string printed;
  ASSERT_EQ(load("base", header("16 fields", many_fields(15, "256") + field_lines("L", "255", '1')),
                 &printed),
            0);
  EXPECT_EQ(table_.field_count, 16);
  EXPECT_EQ(table_.record_size, 4095);
  // The width 0x1 is hexadecimal for 1, so 256 fields, the largest count, sum to a record of 256.
  ASSERT_EQ(load("base", header("256 fields", many_fields(256, "0x1")), &printed), 0);
  EXPECT_EQ(table_.field_count, 256);
  EXPECT_EQ(table_.record_size, 256);
  // Reading the name as a C string works because the loader clears the field before copying, which
  // leaves zeros after these four characters.
  EXPECT_EQ(std::string(table_.fields[255].name), "F255");
}

TEST_F(LoadHeader, NamesAreElevenBytesZeroFilled) {
  std::string printed;
  ASSERT_EQ(load("base",
                 header("2 f",
                        field_lines("Zip   ", "5", '1') + field_lines("Customer Number", "5", '1')),
                 &printed),
            0);
  // Blanks at the end of a name are kept, not turned into '_' or zeros; only the five bytes after
  // them are zero.
  EXPECT_EQ(0, memcmp(table_.fields[0].name, "Zip   \0\0\0\0\0", 11));
  // This name fills all eleven bytes, so no zero follows it.
  EXPECT_EQ(0, memcmp(table_.fields[1].name, "Customer_Nu", 11));
}

TEST_F(LoadHeader, RefusesAFileLongerThanTheLargestHeader) {
  const std::string text = header("1 f", field_lines("A", "1", '1'));
  std::string printed;
  // Empty lines between items are allowed, but not without end.
  EXPECT_EQ(load("blank", text + std::string((1 << 20) - text.size(), '\n'), &printed), 0);
  // One byte past 1 << 20. The size is checked while the file is read, before any field is parsed,
  // so even an empty line after the last field counts.
  EXPECT_EQ(load("long", text + std::string((1 << 20) - text.size() + 1, '\n'), &printed), -1);
  EXPECT_EQ(printed, "\nLoading long.hdr\n.hdr file is longer than 1048576 bytes.");
  // What follows the 0x1A that ends the text is not read at all.
  EXPECT_EQ(load("end", text + "\x1a" + std::string(1 << 21, 'x'), &printed), 0);
  // The header is short, so the 0x1A lies in the first block read and loading stops there,
  // although the file is over 2 MB.
  EXPECT_EQ(printed, "\nLoading end.hdr");
}

TEST_F(LoadHeader, MissingFile) {
  std::string printed;
  // Calls load_from directly because load would create the file.
  EXPECT_EQ(load_from("nothing", &printed), -1);
  EXPECT_EQ(printed, "\nLoading nothing.hdr\n.hdr file not found.");
}

TEST_F(LoadHeader, BaseNameOfAtMost75Characters) {
  const std::string text = header("1 f", field_lines("A", "1", '1'));
  std::string printed;
  const std::string name75(75, 'n');
  EXPECT_EQ(load(name75, text, &printed), 0);
  EXPECT_EQ(printed, "\nLoading " + name75 + ".hdr");
  const std::string name76(76, 'n');
  // The file does exist under this name, so the refusal comes from the length check, which is made
  // before the open. The loading line is printed first and shows the name uncut.
  EXPECT_EQ(load(name76, text, &printed), -1);
  EXPECT_EQ(printed, "\nLoading " + name76 + ".hdr\nFile name is longer than 75 characters.");
}

TEST(DosText, ReadsAsDosTextMode) {
  EXPECT_EQ(dos_text("a\r\nb\r\n"), "a\nb\n");
  // A CR is dropped only when an LF follows directly; the second one here is the last character
  // and has nothing after it.
  EXPECT_EQ(dos_text("a\rb\r"), "a\rb\r");
  // Of two CRs before an LF only the second belongs to the pair, so one stays.
  EXPECT_EQ(dos_text("a\r\r\nb"), "a\r\nb");
  EXPECT_EQ(dos_text("a\r\n\x1a\r\nmore"), "a\n");
  // The length is given because the text holds a zero byte, which has to pass through like any
  // other character.
  EXPECT_EQ(dos_text(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
