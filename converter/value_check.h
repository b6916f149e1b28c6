// Values of a table's date and numeric fields that readers cannot take as dates or numbers:
// found in the records as they are built (copied as they stand all the same) and said on
// standard error once per field after the conversion, with the first of them, so that the
// source can be mended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data_file.h"

// The rules, byte by byte. Whether `value` (8 bytes) is a date of the calendar as YYYYMMDD
// (years 1 to 9999), or 8 blanks, the format's empty date.
bool is_date_or_blank(const char* value);

// Whether the `length` bytes of `value` are a number as dBASE writes it (blanks, a sign,
// digits with at most one decimal point, at least one digit, blanks), all blanks (empty), or
// asterisks between blanks, the sign of a value that did not fit, which readers take as empty.
bool is_number_or_blank(const char* value, int length);

// The quick tests that the pass over the records makes, by words: true only for values that
// the rules above take (a date of a year's ordinary days, blanks, a number in one run of
// bytes); false leaves the value to the rule. A number is read as the 16 bytes from
// `window` on, its `length` bytes (at most 16) `at` bytes into them.
bool plainly_date(const char* value);
bool plainly_number(const char* window, int at, int length);

// The values found so far that are not what their field's type holds.
class ValueCheck {
 public:
  static constexpr int kValuesShown = 3;

  // The date and numeric fields of `table`; forgets what was found before.
  void prepare(const DataFile& table);

  // Whether the table has any field to look at.
  bool active() const { return !fields_.empty(); }

  // Looks at `count` table records of `record_length` bytes from `records` on, the first of
  // which is the table's record `first_record` (counted from 1).
  void look_at(const char* records, int count, size_t record_length, uint64_t first_record);

  // One line on `warnings` for each field that holds values that are not of its type.
  void warn(FILE* warnings) const;

  // How many values of field `field_number` (counted from 1) were found wrong.
  uint64_t found_in(int field_number) const;

 private:
  struct Finding {
    uint64_t record;
    std::string value;
  };
  // How a value is read by the quick test.
  enum class Reading {
    date,          // one word
    window,        // a number in 16 bytes of the record around it
    blank_head,    // a number of 17 to 23 bytes: blanks, then a number in its last 16
    byte_by_byte,  // the rule alone (a record shorter than 16, a number longer than 23)
  };
  struct Field {
    int number;  // counted from 1
    char type;   // 'D' or 'N' (F counts as N)
    int offset;
    int length;
    Reading reading;
    int window;  // Reading::window: where its 16 bytes start before the value
    std::string name;
    uint64_t count = 0;
    std::vector<Finding> first;
  };

  // The field's values of the records, one after the other.
  static void look_at_field(Field& field, const char* records, int count, size_t record_length,
                            uint64_t first_record);
  // A value the quick test did not take: noted when the rule does not take it either.
  static void check_by_rule(Field& field, const char* value, uint64_t record);
  static void note(Field& field, const char* value, uint64_t record);

  std::vector<Field> fields_;
};
