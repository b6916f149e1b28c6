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

// Whether `value` (8 bytes) is a date of the calendar as YYYYMMDD (years 1 to 9999), or 8
// blanks, the format's empty date.
bool is_date_or_blank(const char* value);

// Whether the `length` bytes of `value` are a number as dBASE writes it (blanks, a sign,
// digits with at most one decimal point, at least one digit, blanks), all blanks (empty), or
// asterisks between blanks, the sign of a value that did not fit, which readers take as empty.
bool is_number_or_blank(const char* value, int length);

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
  // Where one value stands in a record, and how it can be read.
  struct Probe {
    int offset;
    int length;
    int window;      // where 16 bytes of the record that hold the value start before it, or -1
    bool look_back;  // the 8 bytes that end with the value are the record's
    int bit;         // the value's first byte in the span's bits
    uint64_t all;    // one bit for each byte of the value
  };
  // 16 bytes of the record from `start` on, the span's bits from `shift` on.
  struct Chunk {
    int start;
    int shift;
  };
  struct Field {
    int number;  // counted from 1
    char type;   // 'D' or 'N' (F counts as N)
    Probe probe;
    std::string name;
    uint64_t count = 0;
    std::vector<Finding> first;
  };

  static void note(Field& field, const char* value, uint64_t record);
  void plan_chunks(int record_length);

  std::vector<Field> fields_;
  // The same fields' places, by type, for the pass over every record.
  std::vector<Probe> dates_;
  std::vector<Probe> numbers_;
  // Where the values looked at lie within 64 bytes of the record, the chunks that cover
  // them: their bytes' kinds are found for all of them at once. Else none, and each value
  // is looked at by itself.
  std::vector<Chunk> chunks_;
};
