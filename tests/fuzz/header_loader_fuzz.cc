// Fuzz target: the FileExpress header loader on arbitrary .hdr bytes. Whatever it is given,
// it either refuses the header or fills a field table that the conversion can trust.
#include <cstring>
#include <string>

#include "converter/header_loader.h"
#include "tests/fuzz/fuzz_support.h"

int fuzz_header_loader(const uint8_t* data, size_t size) {
  static const std::string base = scratch_dir() + "/h";
  write_whole_file(base + ".hdr", data, size);
  static FieldTable table;
  std::memset(&table, 0, sizeof table);
  FILE* out = null_stream();  // opened once, before the count of descriptors
  const int free_descriptor = lowest_free_descriptor();
  int result = load_header_from(base.c_str(), &table, out);
  fuzz_check(lowest_free_descriptor() == free_descriptor, "the header file is closed");
  fuzz_check(result == 0 || result == -1, "the loader returns 0 or -1");
  if (result != 0) return 0;

  fuzz_check(table.field_count >= 1 && table.field_count <= kMaxFields, "field count in range");
  int record_size = 0;
  for (int i = 0; i < table.field_count; ++i) {
    const FieldDef& field = table.fields[i];
    fuzz_check(field.width >= 1 && field.width <= 256, "field width in range");
    fuzz_check(std::strchr("CDN", field.type) != nullptr && field.type != 0, "type letter");
    for (char c : field.name) {
      if (c == 0) break;
      bool name_char = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                       (c >= 'a' && c <= 'z') || c == '_' || c == ' ';
      fuzz_check(name_char, "field names hold only letters, digits, '_' and blanks");
    }
    record_size += field.width;
  }
  fuzz_check(record_size == table.record_size, "record size is the sum of the widths");
  fuzz_check(record_size <= kMaxRecordSize, "record size fits the data record buffer");
  return 0;
}
