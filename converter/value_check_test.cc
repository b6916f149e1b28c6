/*
 * Checks the finding of bad dates and numbers at three levels: the byte-by-byte rules on listed
 * values, the quick tests against those rules, and the pass over whole records against a count
 * that the rules give. The rules are thus the measure for the faster code. Tests of the pass fill
 * a DataFile by hand, call prepare, feed records to look_at, then read found_in or the text of
 * warn. Fields start at offset 1, after the deletion flag.
 */
#include "converter/value_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/printed.h"

namespace {

TEST(Dates, AreRealDaysOfTheCalendarOrBlanks) {
  for (const char* date :
       {"20200131", "20000229", "19960229", "00010101", "99991231", "        ", "19991130"}) {
    EXPECT_TRUE(is_date_or_blank(date)) << date;
  }
  // 1900 is no leap year (divisible by 100, not by 400), April has no 31st, and year 0 is refused
  // even with a real month and day. A blank among digits is neither a digit nor the all-blank
  // date.
  for (const char* date : {"00000000", "19890230", "19000229", "20210229", "20201301", "20200100",
                           "20200431", "2020013 ", "1989    ", " 2020013", "2020-1-3",
                           "\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE", "00000101"}) {
    EXPECT_FALSE(is_date_or_blank(date)) << date;
  }
}

// Whether the check of a table's records takes `value` as a number: a numeric field of its
// length at the end of a record, so that the bytes before it are the record's.
bool number_in_record(const std::string& value) {
  // The x bytes stand where other fields would. A value of 3 to 16 bytes is read within the
  // record's last 16, so "12,50" has 11 of them before it, which the mask must leave out.
  const std::string record = " " + std::string(12, 'x') + value;
  FieldDef field{};
  strncpy(field.name, "N", sizeof field.name);
  field.type = 'N';
  field.offset = 13;
  field.width = static_cast<int16_t>(value.size());
  DataFile table{};
  table.fields = &field;
  table.field_count = 1;
  // Values of 1 or 2 bytes make a record of 14 or 15, too short for the 16-byte window, and go to
  // the rule alone, as do those of 24; 17 to 23 take the blank-head reading.
  table.record_length = static_cast<uint16_t>(record.size());
  ValueCheck check;
  check.prepare(table);
  check.look_at(record.data(), 1, record.size(), 1);
  // A field that prepare passes over also gives 0, so a wrong offset or width above could let bad
  // values pass as numbers.
  return check.found_in(1) == 0;
}

TEST(Numbers, AreWhatDBaseWritesOrBlanksOrTheStarsOfAValueThatDidNotFit) {
  // Of every length the check reads by words and byte by byte: short ones, 8, 9 to 16, more.
  for (const char* number : {"    17",
                             "-42.00",
                             "  0.5 ",
                             "+3",
                             "5.",
                             "   .5",
                             "      ",
                             "******",
                             " *** ",
                             "007",
                             "1234567.89",
                             "7",
                             "        ",
                             "12345678",
                             "-1234567",
                             "   -0.25",
                             "    1234.56",
                             "1234567890123456789",
                             "          -123456.78",
                             "                  ****",
                             "9876543210987654321098.5"}) {
    const int length = static_cast<int>(strlen(number));
    EXPECT_TRUE(is_number_or_blank(number, length)) << number;
    // Stars and the 19-digit number miss the quick test and pass only because look_at hands its
    // misses to the rule.
    EXPECT_TRUE(number_in_record(number)) << number;
  }
  // The 17-byte value that starts with a plus must fail although its last 16 bytes alone are a
  // number. Literals are split after \x9B and \x01 because a hex escape would take in the digits
  // that follow.
  for (const char* number : {"12,50",
                             "1 234",
                             "  -   ",
                             "  .   ",
                             "1.2.3",
                             "$5",
                             "1e5",
                             "12-",
                             "**12",
                             "abc",
                             "- 5",
                             "\x9B"
                             "5",
                             "-",
                             "1234 678",
                             "12345678\xB9",
                             "  1234.5.6",
                             "   12  34",
                             "--12",
                             "12.34-",
                             "1.5E+0003",
                             "+               1",
                             "              .",
                             " 9 x",
                             "*1*",
                             "\x01"
                             "2345678"}) {
    EXPECT_FALSE(is_number_or_blank(number, static_cast<int>(strlen(number)))) << number;
    EXPECT_FALSE(number_in_record(number)) << number;
  }
}

// The quick tests of the pass over the records against the rules byte by byte: never a
// value the rule refuses, and every ordinary form taken without the rule.
TEST(QuickTests, TakeOnlyWhatTheRulesTakeAndEveryOrdinaryForm) {
  for (const char* year : {"0000", "0001", "1900", "1989", "2000", "2023", "2024", "9999", "2O24"}) {
    for (int month_day = 0; month_day < 10000; ++month_day) {
      char date[9];
      snprintf(date, sizeof date, "%s%04d", year, month_day);
      const bool rule = is_date_or_blank(date);
      ASSERT_TRUE(!plainly_date(date) || rule) << date;
      // February 29 is let off: the quick test gives each February 28 days, so it leaves 20000229
      // and 20240229 to the rule. Other valid days must be taken at once.
      ASSERT_TRUE(plainly_date(date) || !rule || month_day == 229) << date;
    }
  }
  EXPECT_TRUE(plainly_date("        "));

  std::mt19937 random(26);
  const auto pick = [&random](const char* from) {
    return from[std::uniform_int_distribution<size_t>(0, strlen(from) - 1)(random)];
  };
  for (int i = 0; i < 200000; ++i) {
    // Dates and numbers of bytes that make them up, now and then another byte.
    char date[9] = {};
    // \xB0 is '0' with its high bit set and '/' the byte just before '0', two near misses for a
    // digit. The loop also overwrites the ninth byte, hence the terminator set after it.
    for (char& c : date) c = pick(i % 7 == 0 ? " 0123456789\xB0/" : "0123456789");
    date[8] = 0;
    ASSERT_TRUE(!plainly_date(date) || is_date_or_blank(date)) << date;

    char window[16];
    for (char& c : window) c = pick(i % 3 == 0 ? " 0123456789.-+*,\xB0" : "  0123456789.-");
    const int length = std::uniform_int_distribution<int>(1, 16)(random);
    const int at = std::uniform_int_distribution<int>(0, 16 - length)(random);
    const std::string value(window + at, static_cast<size_t>(length));
    // Only this direction holds for random bytes: stars between blanks satisfy the rule, yet the
    // quick test refuses them.
    ASSERT_TRUE(!plainly_number(window, at, length) ||
                is_number_or_blank(value.data(), length))
        << '"' << value << '"';
  }
  // The forms dBASE writes, left or right in the field: taken by the quick test.
  for (const char* number : {"    17", "-42.00", "  0.5 ", "+3", "5.", "   .5", "      ", "007",
                             "1234567.89", "7", "12345678", "-1234567", "   -0.25",
                             "    1234.56", "1234567890123456", "        -12345.6"}) {
    char window[16];
    // An x is no blank, digit or point, so reading one outside the mask would make the quick test
    // refuse the number.
    memset(window, 'x', sizeof window);
    const int length = static_cast<int>(strlen(number));
    memcpy(window + 16 - length, number, static_cast<size_t>(length));
    EXPECT_TRUE(plainly_number(window, 16 - length, length)) << number;
    memset(window, 'x', sizeof window);
    memcpy(window, number, static_cast<size_t>(length));
    EXPECT_TRUE(plainly_number(window, 0, length)) << number;
  }
}

// The pass over records finds exactly what the rules find, however the values lie: numbers
// read within 16 bytes of the record, by their first and last 16, by the rule alone (a
// record shorter than 16), dates; runs of records cut anywhere.
TEST(QuickTests, FindWhatTheRulesFindInRecords) {
  std::mt19937 random(24);
  const auto pick = [&random](const char* from) {
    return from[std::uniform_int_distribution<size_t>(0, strlen(from) - 1)(random)];
  };
  struct Layout {
    std::vector<std::pair<char, int>> fields;  // type, width
  };
  // Between them the layouts reach each reading: N 12 in a window at the record's start, N 8 in
  // one that ends with it, N 17 and N 19 by blank head, N 24, 32 and 40 by the rule, like N 3 and
  // N 5, whose records have only 12 and 6 bytes.
  for (const Layout& layout :
       {Layout{{{'N', 12}, {'N', 8}, {'D', 8}, {'C', 5}}}, Layout{{{'N', 3}, {'D', 8}}},
        Layout{{{'N', 19}, {'N', 24}, {'F', 1}}}, Layout{{{'N', 5}}},
        Layout{{{'D', 8}, {'N', 16}, {'N', 17}, {'N', 32}, {'N', 40}}}}) {
    std::vector<FieldDef> fields;
    int offset = 1;
    for (const auto& [type, width] : layout.fields) {
      FieldDef field{};
      snprintf(field.name, sizeof field.name, "F%zu", fields.size() + 1);
      field.type = type;
      field.offset = static_cast<uint16_t>(offset);
      field.width = static_cast<int16_t>(width);
      fields.push_back(field);
      offset += width;
    }
    DataFile table{};
    table.fields = fields.data();
    table.field_count = static_cast<int16_t>(fields.size());
    table.record_length = static_cast<uint16_t>(offset);
    const size_t length = static_cast<size_t>(offset);
    const int records = 300;
    std::string bytes;
    // Character fields stay at 0 here, which is also what found_in gives for a field that is not
    // looked at.
    std::vector<uint64_t> wrong(fields.size(), 0);
    for (int r = 0; r < records; ++r) {
      std::string record = " ";
      for (size_t f = 0; f < fields.size(); ++f) {
        std::string value;
        const int width = fields[f].width;
        if (fields[f].type == 'D') {
          char date[16];
          // Month 13 and day 0 occur on purpose: r = 12 gives 20021312 and r = 32 gives 20220700,
          // both wrong.
          snprintf(date, sizeof date, "%04d%02d%02d", 1990 + r % 40, 1 + r % 13, r % 32);
          value = r % 11 == 0 ? std::string(8, ' ') : std::string(date, 8);
          if (r % 17 == 0) value[static_cast<size_t>(r % 8)] = pick(" x/");
          if (!is_date_or_blank(value.data())) ++wrong[f];
        } else if (fields[f].type == 'N' || fields[f].type == 'F') {
          for (int i = 0; i < width; ++i) value += pick(r % 5 == 0 ? " 0123456789.-+*x" : "0123456789");
          // Most values blanks, then digits, a point, digits.
          if (r % 5 != 0) {
            const int blanks = std::uniform_int_distribution<int>(0, width)(random);
            for (int i = 0; i < blanks; ++i) value[static_cast<size_t>(i)] = ' ';
            // With width 12 and 4 blanks the point lands at index 9 and the sign at index 3, just
            // before the digits. The conditions keep a digit before the point and at least two
            // bytes after the sign.
            if (width - blanks > 3 && r % 2 == 0) value[static_cast<size_t>(width - 3)] = '.';
            if (blanks > 0 && blanks < width - 1 && r % 3 == 0) value[static_cast<size_t>(blanks - 1)] = '-';
          }
          if (!is_number_or_blank(value.data(), width)) ++wrong[f];
        } else {
          value = std::string(static_cast<size_t>(width), 'c');
        }
        record += value;
      }
      bytes += record;
    }
    ValueCheck check;
    check.prepare(table);
    for (int first = 0; first < records;) {
      // Runs of up to 130 go past the 64 records that look_at takes at a time: 130 is cut into 64,
      // 64 and 2.
      const int run = std::min(records - first, std::uniform_int_distribution<int>(1, 130)(random));
      check.look_at(bytes.data() + static_cast<size_t>(first) * length, run, length,
                    static_cast<uint64_t>(first) + 1);
      first += run;
    }
    for (size_t f = 0; f < fields.size(); ++f) {
      EXPECT_EQ(check.found_in(static_cast<int>(f) + 1), wrong[f])
          << "field " << f + 1 << " of a record of " << length;
    }
  }
}

// A table of a character, a date and a numeric field, and its records.
class Values : public testing::Test {
 protected:
  void SetUp() override {
    fields_[0] = field("NAME", 'C', 1, 4);
    fields_[1] = field("SINCE", 'D', 5, 8);
    fields_[2] = field("TOTAL", 'N', 13, 6);
    table_.fields = fields_;
    table_.field_count = 3;
    // TOTAL ends the record (13 + 6 = 19) and is read in bytes 3 to 18, so the end of NAME and all
    // of SINCE lie in its window and must be masked out.
    table_.record_length = 19;
    check_.prepare(table_);
  }

  static FieldDef field(const char* name, char type, int offset, int width) {
    FieldDef f{};
    strncpy(f.name, name, sizeof f.name);
    f.type = type;
    f.offset = static_cast<uint16_t>(offset);
    f.width = static_cast<int16_t>(width);
    return f;
  }

  // Each record's fields, after the deletion flag; looked at in runs of `run` records.
  void look_at(const std::vector<std::string>& records, size_t run) {
    std::string bytes;
    // Each string must have 18 characters (4 + 8 + 6), since look_at below steps by 19 with the
    // flag; a shorter one would shift the records after it.
    for (const std::string& r : records) bytes += " " + r;
    for (size_t first = 0; first < records.size(); first += run) {
      const size_t count = std::min(run, records.size() - first);
      check_.look_at(bytes.data() + first * 19, static_cast<int>(count), 19, first + 1);
    }
  }

  FieldDef fields_[3];
  DataFile table_{};
  // Keeps its own copy of the field data it needs, so a change to table_ takes effect only after
  // another prepare.
  ValueCheck check_;
};

TEST_F(Values, AreSaidOncePerFieldWithTheFirstRecordsAndHowManyInAll) {
  // The 29 February of Gus misses the quick test but passes the rule, and "1." is a number.
  look_at({"Anna20200131    17", "Ben 00000000 12,50", "Cid         -42.00", "Dan 19890230    1.",
           "Eve 2020\xE9"
           "131      ",
           "Fay 19991231\"\\1\"  ", "Gus 20200229      "},
          3);  // the runs split the records as the batch does
  EXPECT_EQ(check_.found_in(1), 0u);
  EXPECT_EQ(check_.found_in(2), 3u);
  EXPECT_EQ(check_.found_in(3), 2u);
  // Dates are shown with all 8 bytes, numbers without the blanks around them. Three findings are
  // just as many as are listed, so no "more" follows.
  EXPECT_EQ(printed_by([&](FILE* out) { check_.warn(out); }),
            "qordan: warning: field 2 (SINCE) holds 3 values that are neither a date "
            "(YYYYMMDD) nor blank: record 2 \"00000000\", record 4 \"19890230\", record 5 "
            "\"2020\\xE9131\"; pgdbf, dbfread and dbf refuse the table, other readers show "
            "another day or none: mend them in the .dta\n"
            "qordan: warning: field 3 (TOTAL) holds 2 values that are not a number: record 2 "
            "\"12,50\", record 6 \"\\\"\\\\1\\\"\"; pgdbf, dbfread and dbf refuse the table, other "
            "readers show 0, the leading digits or nothing: mend them in the .dta\n");
}

TEST_F(Values, BeyondTheFirstThreeAreCountedAndOneIsSaidSo) {
  // With record 2 made good, four are wrong in both fields: 1, 3 and 4 are listed, 5 is only
  // counted.
  std::vector<std::string> records(5, "Anna00000000 12,50");
  records[1] = "Anna20200131    17";
  look_at(records, 1);
  EXPECT_EQ(printed_by([&](FILE* out) { check_.warn(out); }),
            "qordan: warning: field 2 (SINCE) holds 4 values that are neither a date "
            "(YYYYMMDD) nor blank: record 1 \"00000000\", record 3 \"00000000\", record 4 "
            "\"00000000\" and 1 more; pgdbf, dbfread and dbf refuse the table, other readers "
            "show another day or none: mend them in the .dta\n"
            "qordan: warning: field 3 (TOTAL) holds 4 values that are not a number: record 1 "
            "\"12,50\", record 3 \"12,50\", record 4 \"12,50\" and 1 more; pgdbf, dbfread and "
            "dbf refuse the table, other readers show 0, the leading digits or nothing: mend them "
            "in the .dta\n");
  check_.prepare(table_);  // a new table: nothing found yet
  look_at({"Anna19890230    17"}, 1);
  EXPECT_EQ(printed_by([&](FILE* out) { check_.warn(out); }),
            "qordan: warning: field 2 (SINCE) holds 1 value that is neither a date (YYYYMMDD) "
            "nor blank: record 1 \"19890230\"; pgdbf, dbfread and dbf refuse the table, "
            "other readers show another day or none: mend it in the .dta\n");
}

TEST_F(Values, OfATableWithoutDatesOrNumbersAreNotLookedAt) {
  table_.field_count = 1;
  check_.prepare(table_);
  EXPECT_FALSE(check_.active());
  // A field list that reaches past the record is not looked at there.
  table_.field_count = 3;
  // SINCE ends exactly at 13 (5 + 8) and stays, while TOTAL would end at 19 and is dropped, so the
  // check is still active.
  table_.record_length = 13;
  check_.prepare(table_);
  EXPECT_TRUE(check_.active());
  EXPECT_EQ(printed_by([&](FILE* out) { check_.warn(out); }), "");
}

}  // namespace
