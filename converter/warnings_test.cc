/*
 * Checks the exact text of the field and size warnings, and the arithmetic behind the size one.
 * The field cases form a table of header fields and expected output; for each, the fixture creates
 * a real table through the engine, captures what warn_about_fields prints and closes the table
 * again. The size test needs no file: it computes the record number and feeds it to the printing
 * function.
 */
#include "converter/warnings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/support/printed.h"
#include "tests/support/scratch_dir.h"

namespace {

struct HeaderField {
  const char* name;  // as the loader leaves it
  char type;
  int width;
};

struct WarningCase {
  const char* what;
  std::vector<HeaderField> fields;
  // The whole output in field order; an empty string means that nothing may be printed.
  std::string warnings;
};

const std::string kPrefix = "qordan: warning: ";

// The first case sits exactly on the limits 254, 19 and 8. In the second, the names agree once cut
// to 10 characters and put in capitals, and field 3 is reported against field 1, not field 2,
// because the search stops at the first match.
std::vector<WarningCase> warning_cases() {
  return {
      {"fields readers take as they are",
       {{"Name", 'C', 254}, {"Total", 'N', 19}, {"Since", 'D', 8}},
       ""},
      {"names that become one dBASE name: each later one, once",
       {{"Customer_Name", 'C', 5}, {"Customer_Number", 'C', 5}, {"customer_n", 'C', 5}},
       kPrefix +
           "field 2 becomes CUSTOMER_N, the name of field 1: dbffile refuses the table, most "
           "readers keep one of the two columns; rename one in the .hdr so that their first "
           "10 characters differ\n" +
           kPrefix +
           "field 3 becomes CUSTOMER_N, the name of field 1: dbffile refuses the table, most "
           "readers keep one of the two columns; rename one in the .hdr so that their first "
           "10 characters differ\n"},
      {"a character field wider than 255, and one of 255",
       {{"A", 'C', 256}, {"B", 'C', 3}, {"C", 'C', 255}},
       kPrefix + "field 1 (A) is 256 wide: LibreOffice, GDAL and dbview misplace the fields after "
                 "it, SheetJS opens no sheet, node-dbf loses a record, dbf-reader refuses the "
                 "file; split it in the .hdr into fields of at most 254\n" +
           kPrefix + "field 3 (C) is 255 wide, more than dBASE's 254: readers held to that limit "
                     "may refuse the file; split it in the .hdr into fields of at most 254\n"},
      {"a numeric field wider than 19 and dates not 8 wide",
       {{"N20", 'N', 20}, {"D6", 'D', 6}, {"D9", 'D', 9}, {"N1", 'N', 1}},
       kPrefix +
           "field 1 (N20) is 20 wide in the header: its values are fitted to the table's "
           "width of 19; one still longer becomes asterisks, which pgdbf refuses and other "
           "readers show as empty\n" +
           kPrefix +
           "field 2 (D6) is 6 wide in the header: its values are fitted to the table's "
           "width of 8\n" +
           kPrefix +
           "field 3 (D9) is 9 wide in the header: its values are fitted to the table's "
           "width of 8\n"},
  };
}

class FieldWarnings : public testing::Test {
 protected:
  // Runs before dir_ is destroyed, so no table is still open when the fixture's directory object
  // goes.
  void TearDown() override {
    while (d3current() != nullptr) (void)d3close();
  }

  // The warnings for a table made from `fields`.
  std::string warnings_for(const std::vector<HeaderField>& fields) {
    // Value-initialised, so field_count starts at 0 and serves as the next free index in the loop.
    FieldTable header{};
    for (const HeaderField& f : fields) {
      FieldDef& def = header.fields[header.field_count++];
      // Pads the rest of the array with zeros, but adds no terminator to a name that fills it.
      strncpy(def.name, f.name, sizeof def.name);
      def.type = f.type;
      def.width = static_cast<int16_t>(f.width);
    }
    // The new table becomes the current one, which is how the call below reaches the widths and
    // names the engine settled on.
    EXPECT_GE(d3create(dir_.path("T").c_str(), header.fields, header.field_count, 0), 0);
    std::string printed =
        printed_by([&](FILE* out) { warn_about_fields(header, *d3current(), out); });
    (void)d3close();
    // Every case uses the same path, so its table is closed before the next is created.
    return printed;
  }

  ScratchDir dir_;
};

TEST_F(FieldWarnings, WarnsOncePerFieldThatReadersGetWrong) {
  for (const WarningCase& c : warning_cases()) {
    SCOPED_TRACE(c.what);
    // Compares the complete output, so a surplus or reordered line fails as surely as a missing
    // one.
    EXPECT_EQ(warnings_for(c.fields), c.warnings);
  }
}

TEST(LargeTables, AreSaidInGiBFromTheRecordThatMakesThemLarger) {
  // 20M records of 110 bytes behind a header of 257: 2,200,000,258 bytes.
  const uint64_t from = records_past(kReadersLargestTable, 257, 110);
  // 2,147,483,648 - 257 - 1 leaves 2,147,483,390 bytes; divided by 110 that is 19,522,576 whole
  // records, and the next one is too many.
  EXPECT_EQ(from, 19522577u);
  // The two sides of the boundary: 2,147,483,728 bytes with this record, 80 over the limit, and
  // 2,147,483,618 without it, 30 under.
  EXPECT_GT(257 + from * 110 + 1, uint64_t{1} << 31);
  EXPECT_LE(257 + (from - 1) * 110 + 1, uint64_t{1} << 31);
  EXPECT_EQ(printed_by([&](FILE* out) { warn_about_size(kReadersLargestTable, from, out); }),
            "qordan: warning: from record 19522577 on the table is larger than 2 GiB: readers "
            "that take files of at most 2 GiB stop short of its end\n");
}

}  // namespace
