// Creating a table (and its memo file) from a field list, then opening it.
#include <cstring>

#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/e3.h"
#include "engine/engine.h"
#include "engine/f3.h"
#include "engine/os.h"
#include "engine/u3.h"

namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Fills one descriptor from a field definition, normalised to what a table can hold.
// Returns the field's length in the record; sets *memo for type M.
int32_t fill_descriptor(uint8_t* descriptor, const FieldDef& field, bool* memo) {
  for (int i = 0; i < 10; ++i) {
    char c = upper(field.name[i]);
    if (!is_name_char(c)) break;
    descriptor[kFieldName + i] = static_cast<uint8_t>(c);
  }
  char type = upper(field.type);
  if (std::strchr("CDFLMN", type) == nullptr || type == 0) type = 'C';
  descriptor[kFieldType] = static_cast<uint8_t>(type);

  uint8_t decimals = static_cast<uint8_t>(field.decimals);
  int32_t length;
  switch (type) {
    case 'C':
      length = field.width < 1 ? 1 : field.width;
      put16(descriptor + kFieldLength, static_cast<uint32_t>(length));
      return length;
    case 'L':
      length = 1;
      break;
    case 'D':
      length = 8;
      break;
    case 'M':
      length = 10;
      *memo = true;
      break;
    default:  // N and F
      length = field.width < 1 ? 1 : field.width > 19 ? 19 : field.width;
      if (length <= 2) {
        decimals = 0;
      } else if (decimals >= length - 1) {
        decimals = static_cast<uint8_t>(length - 2);
      }
      break;
  }
  descriptor[kFieldLength] = static_cast<uint8_t>(length);
  descriptor[kFieldDecimals] = decimals;
  return length;
}

// Writes a new file in the given f3open mode: 0, or -1 after reporting.
int write_new_file(const char* path, int mode, const uint8_t* bytes, int32_t size) {
  int16_t handle = f3open(path, mode);
  if (handle < 0) return -1;
  bool complete = f3write(handle, 0, bytes, size) == size;
  f3close(handle);
  if (!complete) {
    e3report(160, path, nullptr);
    return -1;
  }
  return 0;
}

int create_memo_file(const char* table_path, int mode) {
  char memo_path[kNameBuffer];
  f3name_part(1, 0, table_path, memo_path);
  f3add_ext(memo_path, memo_path, ".DBT");
  uint8_t header[kMemoHeaderSize] = {};
  put32(header, 1);
  char name[kNameBuffer];
  f3name_part(0, 0, table_path, name);
  std::memcpy(header + kMemoNameOffset, name, std::strlen(name));
  header[18] = 0x02;
  header[19] = 0x01;
  put16(header + 20, kMemoBlockLength);
  return write_new_file(memo_path, mode, header, kMemoHeaderSize);
}

}  // namespace

int16_t d3create(const char* table_name, const FieldDef* field_list, int16_t count,
                 int keep_existing) {
  if (count < 0) {
    e3report(100, "Invalid Field Count", table_name, nullptr);
    return -1;
  }
  if (d3ready() != 0) return -1;
  int32_t image_size = kDescriptorSize * int32_t{count} + kDbfPrefix + 2;
  if (image_size > kMaxHeaderLength) {
    e3report(100, "Too Many Fields", table_name, nullptr);
    return -1;
  }
  char path[kNameBuffer];
  f3add_ext(path, table_name, ".DBF");

  int16_t open_already = d3lookup(path);
  if (open_already >= 0) {
    if (keep_existing != 0) {
      e3report(100, path, nullptr);
      return -1;
    }
    d3select(open_already);
    if (current_table != open_already) return -1;
    if (d3close() != 0) return -1;
  }

  uint8_t* image = static_cast<uint8_t*>(u3alloc(static_cast<uint16_t>(image_size)));
  if (image == nullptr) return -1;
  int32_t field_bytes = 0;
  bool memo = false;
  for (int i = 0; i < count; ++i) {
    field_bytes += fill_descriptor(image + kDbfPrefix + kDescriptorSize * i, field_list[i], &memo);
  }
  image[image_size - 2] = kHeaderEnd;
  image[image_size - 1] = kFileEnd;

  OsDate today = os_ops->local_date();
  image[kVersionOffset] = memo ? kVersionMemo : kVersionPlain;
  image[kDateOffset] = today.year;
  image[kDateOffset + 1] = today.month;
  image[kDateOffset + 2] = today.day;
  put16(image + kHeaderLengthOffset, static_cast<uint32_t>(image_size - 1));
  put16(image + kRecordLengthOffset, static_cast<uint32_t>(field_bytes + 1));

  int mode = keep_existing != 0 ? 1 : 2;
  int written = write_new_file(path, mode, image, image_size);
  u3free(image);
  if (written != 0) return -1;
  if (memo && create_memo_file(path, mode) != 0) return -1;
  return d3open(path);
}
