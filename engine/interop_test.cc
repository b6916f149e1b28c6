// Tables written by the engine, read back by independent dBASE readers: python3-dbfread,
// GDAL's ogrinfo and python3-dbf (installed by scripts/install-deps).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/test_support.h"

namespace {

// Runs a shell command, returns its standard output; *status gets its exit status.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // *status stays untouched here, so callers start it at -1 and their check for 0 fails.
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  // The status is pclose's wait status, which is 0 only when the shell exited normally with code
  // 0. Standard error is not captured and goes to the test's own.
  return out;
}

// The Debian interpreter, which sees the Debian python3-* packages.
std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Each test writes a table through the engine, closes it, hands the file to an outside program and
// compares that program's whole printed text. A change in a reader's formatting therefore fails a
// test just as a change in the file does.
class InteropTest : public EngineTest {
 protected:
  // A table of character, numeric, date and logical fields with three records, the text in
  // code page 437 (0x82 is e acute, 0x94 o diaeresis), closed again.
  std::string make_table(const char* name, bool with_memo) {
    // The six widths add up to 12 + 8 + 4 + 8 + 1 + 10 = 43 bytes, the length each row below must
    // have.
    std::vector<FieldDef> fields = {field("name", 'C', 12),  field("price", 'N', 8, 2),
                                    field("qty", 'N', 4),    field("born", 'D', 8),
                                    field("ok", 'L', 1),     field("note", 'C', 10)};
    if (with_memo) fields.push_back(field("memo", 'M', 10));
    std::string table = path(name);
    EXPECT_GE(d3create(table.c_str(), fields.data(), static_cast<int16_t>(fields.size()), 0), 0);
    const char* rows[] = {
        "Caf\x82        " "   12.50" "   7" "19910305" "T" "first     ",
        "Zo\x94         " "    0.99" "-123" "20241231" "F" "second    ",
        "            " "        " "    " "        " "?" "          ",
    };
    for (const char* row : rows) {
      // Byte 0 of a dBASE record is the deletion flag, so the fields start at 1. Blanking the rest
      // first matters for the table with a memo: a row fills only 43 bytes, and the memo field's
      // ten stay spaces, which means no memo.
      std::memset(d3record() + 1, ' ', static_cast<size_t>(d3reclen() - 1));
      std::memcpy(d3record() + 1, row, std::strlen(row));
      EXPECT_EQ(d3write(0), 0);
    }
    EXPECT_EQ(d3close(), 0);
    // The outside readers open exactly the name they are given, without the engine's case-blind
    // match, so the upper-case spelling on disk is needed.
    return path(upper(name) + ".DBF");
  }
};

TEST_F(InteropTest, DbfreadReadsFieldsAndValues) {
  std::string file = make_table("shop", false);
  int status = -1;
  // The dash makes Python read its program from the here-document, with the table's path as
  // sys.argv[1]. Quoting EOF keeps the shell from expanding anything in the script.
  std::string out = run(python() + " - '" + file + "' <<'EOF'\n"
                        "import sys, dbfread\n"
                        "t = dbfread.DBF(sys.argv[1], encoding='cp437')\n"
                        "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"
                        "for r in t: print('|'.join('%s=%r' % kv for kv in r.items()))\n"
                        "EOF\n",
                        &status);
  ASSERT_EQ(status, 0) << "python3-dbfread is needed (scripts/install-deps)\n" << out;
  // Code page 437 turns 0x82 into é and 0x94 into ö. Blank numbers, a blank date and the logical
  // '?' all come back as None, while blank text becomes an empty string.
  EXPECT_EQ(out,
            "NAME C 12 0\n"
            "PRICE N 8 2\n"
            "QTY N 4 0\n"
            "BORN D 8 0\n"
            "OK L 1 0\n"
            "NOTE C 10 0\n"
            "NAME='Café'|PRICE=12.5|QTY=7|BORN=datetime.date(1991, 3, 5)|OK=True|NOTE='first'\n"
            "NAME='Zoö'|PRICE=0.99|QTY=-123|BORN=datetime.date(2024, 12, 31)|OK=False|"
            "NOTE='second'\n"
            "NAME=''|PRICE=None|QTY=None|BORN=None|OK=None|NOTE=''\n");
}

// A field descriptor has one byte for the length, too small for 300. Wide character fields carry
// the high byte in the decimals byte: 300 = 1 * 256 + 44. A reader that missed it would take 44
// bytes and find the next field in the wrong place.
TEST_F(InteropTest, DbfreadTakesTheSixteenBitLengthOfWideCharacterFields) {
  FieldDef fields[] = {field("wide", 'C', 300), field("after", 'C', 3)};
  std::string name = path("wide");
  ASSERT_GE(d3create(name.c_str(), fields, 2, 0), 0);
  std::memset(d3record() + 1, 'w', 300);
  // One flag byte and 300 bytes of the first field put the second at offset 301.
  std::memcpy(d3record() + 301, "end", 3);
  ASSERT_EQ(d3write(0), 0) << last_system_reason();
  ASSERT_EQ(d3close(), 0);
  int status = -1;
  std::string out = run(python() + " - '" + path("WIDE.DBF") + "' <<'EOF'\n"
                        "import sys, dbfread\n"
                        "t = dbfread.DBF(sys.argv[1], encoding='cp437')\n"
                        "print([(f.name, f.length) for f in t.fields])\n"
                        "for r in t: print(len(r['WIDE']), r['AFTER'])\n"
                        "EOF\n",
                        &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "[('WIDE', 300), ('AFTER', 3)]\n300 end\n");
}

TEST_F(InteropTest, GdalReadsFieldsAndValues) {
  std::string file = make_table("shop", false);
  int status = -1;
  // The filters keep the field definitions, the values, the record count and the update date. The
  // pipeline's status is that of its last grep, so 0 means that at least one line was left, not
  // that ogrinfo itself succeeded.
  std::string out = run("ogrinfo -ro -al -oo ENCODING=CP437 '" + file +
                            "' | grep -E '^[A-Z_]+: |^  [A-Z_]+ \\(|Feature Count|UPDATE' | grep -v '^INFO'",
                        &status);
  ASSERT_EQ(status, 0) << "ogrinfo (gdal-bin) is needed (scripts/install-deps)\n" << out;
  // The update date comes from the table header, so this holds only while the engine's date is
  // pinned to 5 March 1991. Logical values arrive as plain one-character strings, '?' included,
  // and the third record's blank date gives no line at all.
  EXPECT_EQ(out,
            "  DBF_DATE_LAST_UPDATE=1991-03-05\n"
            "Feature Count: 3\n"
            "NAME: String (12.0)\n"
            "PRICE: Real (8.2)\n"
            "QTY: Integer (4.0)\n"
            "BORN: Date (10.0)\n"
            "OK: String (1.0)\n"
            "NOTE: String (10.0)\n"
            "  NAME (String) = Café\n"
            "  PRICE (Real) = 12.50\n"
            "  QTY (Integer) = 7\n"
            "  BORN (Date) = 1991/03/05\n"
            "  OK (String) = T\n"
            "  NOTE (String) = first\n"
            "  NAME (String) = Zoö\n"
            "  PRICE (Real) = 0.99\n"
            "  QTY (Integer) = -123\n"
            "  BORN (Date) = 2024/12/31\n"
            "  OK (String) = F\n"
            "  NOTE (String) = second\n"
            "  NAME (String) = (null)\n"
            "  PRICE (Real) = (null)\n"
            "  QTY (Integer) = (null)\n"
            "  OK (String) = ?\n"
            "  NOTE (String) = (null)\n");
}

TEST_F(InteropTest, DbfOpensATableWithAMemoField) {
  std::string file = make_table("memos", true);
  int status = -1;
  // This reader gives field names in lower case and keeps the padding of character fields, hence
  // the strip() on the name. The blank memo fields must read as empty strings.
  std::string out = run(python() + " - '" + file + "' <<'EOF'\n"
                        "import sys, dbf\n"
                        "t = dbf.Table(sys.argv[1], codepage='cp437')\n"
                        "t.open(dbf.READ_ONLY)\n"
                        "print(t.field_names)\n"
                        "print(len(t))\n"
                        "for r in t: print(repr(r['name'].strip()), repr(r['memo']))\n"
                        "t.close()\n"
                        "EOF\n",
                        &status);
  ASSERT_EQ(status, 0) << "python3-dbf is needed (scripts/install-deps)\n" << out;
  EXPECT_EQ(out,
            "['name', 'price', 'qty', 'born', 'ok', 'note', 'memo']\n"
            "3\n"
            "'Café' ''\n"
            "'Zoö' ''\n"
            "'' ''\n");
}

}  // namespace
