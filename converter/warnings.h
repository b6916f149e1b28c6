// The converter's warnings, one line each on the stream it is given (standard error in the
// program): fields that the header asks for and readers of the table then get wrong, a
// table grown larger than many readers take, and names in the table's directory that stand
// in the way of its own.
#pragma once

#include <cstdint>
#include <cstdio>

#include "converter/run.h"
#include "engine/data_file.h"

// One line on `warnings` for each field of the header that the table gives readers trouble
// with: a name that an earlier field's already became, a character field wider than 254
// (many readers take one length byte), a numeric field wider than 19 or a date not 8 wide
// in the header (the values are fitted to the table's width). `table` is the table made
// from `header`.
void warn_about_fields(const FieldTable& header, const DataFile& table, FILE* warnings);

// When the table of table_name (as for write_code_page_file) could not be made because
// several names in its directory differ from its name only in case (none is spelt as
// built), one line on `warnings` naming them: the engine cannot tell which one is meant.
void warn_about_name_clash(const char* table_name, FILE* warnings);

// Many readers take a file's offsets in 32 bits, signed: a table larger than this stops them
// short of its end, or is refused (ogr2ogr warns).
constexpr int64_t kReadersLargestTable = int64_t{1} << 31;

// The first record count at which a table of that header and record length (the deletion
// flag included) is larger than `limit` bytes, its end-of-file byte counted.
uint64_t records_past(int64_t limit, int header_length, int record_length);

// The line on `warnings` for a table that, from record `record` on, is larger than `limit`
// bytes: said in GiB where the limit is whole GiB.
void warn_about_size(int64_t limit, uint64_t record, FILE* warnings);
