// Creating a table (and its memo file) from a field list, then opening it.
#include <algorithm>
#include <cstring>

#include "engine/d3batch.h"
#include "engine/d3open.h"
#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/file_access.h"
#include "engine/memory.h"
#include "engine/os.h"
#include "engine/text.h"

namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Fills one descriptor from a field definition, normalised to what a table can hold.
// Returns the field's length in the record; sets *memo for type M.
int32_t fill_descriptor(uint8_t* descriptor, const FieldDef& field, bool* memo) {
  for (int i = 0; i < kFieldNameChars; ++i) {
    char c = ascii_upper(field.name[i]);
    if (!is_name_char(c)) break;
    descriptor[kFieldName + i] = static_cast<uint8_t>(c);
  }
  char type = ascii_upper(field.type);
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
      length = kDateLength;
      break;
    case 'M':
      length = kMemoLength;
      *memo = true;
      break;
    default:  // N and F
      length = std::clamp<int32_t>(field.width, 1, kNumericMaxLength);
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

// A new file that is to replace whatever its name stands for: written in full under a name
// of its own first, so that the file under its name stays whole until f3replace.
struct NewFile {
  char path[kNameBuffer];      // as reported
  char spelling[kNameBuffer];  // as asked of the system
  char temp[kTempNameBuffer];
  int16_t handle = -1;
};

// Creates file->temp, marked in use from the start (long before anyone can find it under
// its name), writes bytes to it and syncs them: once it has its name, a power cut leaves
// either the old file or the whole new one there, never an empty or torn one. 0, or -1
// after reporting, with nothing left behind.
int write_new_file(NewFile* file, const uint8_t* bytes, int32_t size) {
  file->handle = f3create_temp(file->path, file->spelling, file->temp, kInUseMark);
  if (file->handle < 0) return -1;
  if (f3write(file->handle, 0, bytes, size) != size || f3sync(file->handle) != 0) {
    e3report(ErrorCode::writing_file, file->path, nullptr);
    (void)f3close(file->handle);
    file->handle = -1;
    (void)f3remove(file->temp);
    return -1;
  }
  return 0;
}

// Gives up a new file that is not in place: closed and removed (f3replace empties the
// temporary name once the file has left it).
void discard(NewFile* file) {
  if (file->handle >= 0) (void)f3close(file->handle);
  file->handle = -1;
  if (file->temp[0] != 0) (void)f3remove(file->temp);
}

// Puts a new file in place of what its name stands for (f3replace), or discards it.
int replace(NewFile* file, int keep_existing) {
  if (f3replace(file->temp, file->path, file->spelling, keep_existing, kLockBase,
                kInUseLength, &file->handle, kInUseMark) != 0) {
    discard(file);
    return -1;
  }
  return 0;
}

int write_memo_file(NewFile* memo, const NewFile& table) {
  f3name_part(1, 0, table.path, memo->path);
  f3add_ext(memo->path, memo->path, ".DBT");
  f3name_part(1, 0, table.spelling, memo->spelling);
  f3spelling(memo->spelling, memo->spelling, ".DBT");
  uint8_t header[kMemoHeaderSize] = {};
  put32(header, kMemoFirstFreeBlock);
  char name[kNameBuffer];
  f3name_part(0, 0, table.path, name);
  std::memcpy(header + kMemoNameOffset, name, std::strlen(name));
  std::memcpy(header + kMemoVersionOffset, kMemoVersion, sizeof kMemoVersion);
  put16(header + kMemoBlockLengthOffset, kMemoBlockLength);
  return write_new_file(memo, header, kMemoHeaderSize);  // open (marked) until in place
}

}  // namespace

int16_t d3create(const char* table_name, const FieldDef* field_list, int16_t count,
                 int keep_existing) {
  if (count < 0) {
    e3report(ErrorCode::creating_file, "Invalid Field Count", table_name, nullptr);
    return -1;
  }
  if (d3ready() != 0) return -1;
  // The header, then the end-of-file byte of a table without records.
  int32_t image_size = dbf_header_length(count) + 1;
  if (image_size > kMaxHeaderLength) {
    e3report(ErrorCode::creating_file, "Too Many Fields", table_name, nullptr);
    return -1;
  }
  NewFile table;
  f3add_ext(table.path, table_name, ".DBF");
  f3spelling(table.spelling, table_name, ".DBF");

  int16_t open_already = d3lookup(table.path);
  if (open_already >= 0) {
    if (keep_existing != 0) {
      e3report(ErrorCode::creating_file, table.path, nullptr);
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

  // Both files are written in full before either takes its name, and the table takes its
  // name first, once nobody uses the one it replaces: any failure before that leaves the
  // old table and memo file as they were.
  int written = write_new_file(&table, image, image_size);
  u3free(image);
  if (written != 0) return -1;
  NewFile memo_file;
  if (memo && write_memo_file(&memo_file, table) != 0) {
    discard(&table);
    return -1;
  }
  // The table is opened, and what its appends need first is had, before it takes its name:
  // too little memory then fails the creation with the old table whole.
  const int16_t slot = d3open_handle(table.path, table.handle, table.spelling);
  table.handle = -1;  // the open table's now; closed when the open failed
  if (slot < 0 || d3reserve_batch(d3table(slot)) != 0) {
    if (slot >= 0) d3discard_open(slot);
    discard(&table);
    if (memo) discard(&memo_file);
    return -1;
  }
  // Where the table must be opened again under its name, it holds no lock but the mark yet.
  if (f3replace(table.temp, table.path, table.spelling, keep_existing, kLockBase,
                kInUseLength, &d3table(slot)->handle, kInUseMark) != 0) {
    d3discard_open(slot);
    discard(&table);
    if (memo) discard(&memo_file);
    return -1;
  }
  if (memo) {
    if (replace(&memo_file, keep_existing) != 0) {
      d3discard_open(slot);
      return -1;
    }
    (void)f3close(memo_file.handle);
  }
  return slot;
}

int d3sibling_name(const char* table_name, const char* ext, char* name) {
  f3spelling(name, table_name, ".DBF");
  char* last = std::strrchr(name, '/');
  char* point = std::strrchr(last != nullptr ? last : name, '.');
  const size_t ext_size = std::strlen(ext) + 1;
  if (point == nullptr || static_cast<size_t>(point - name) + ext_size > kNameBuffer) return -1;
  std::memcpy(point, ext, ext_size);
  return 0;
}

int d3table_spellings(const char* table_name, char* spelling, char* names, int size) {
  f3spelling(spelling, table_name, ".DBF");
  return f3spellings(spelling, names, size);
}

int d3replace_file(const char* name, const void* bytes, int32_t size) {
  NewFile file;
  if (std::strlen(name) >= sizeof file.path) {
    e3report(ErrorCode::creating_file, name, nullptr);
    return -1;
  }
  std::strcpy(file.path, name);
  std::strcpy(file.spelling, name);
  if (write_new_file(&file, static_cast<const uint8_t*>(bytes), size) != 0) return -1;
  if (replace(&file, 0) != 0) return -1;
  if (f3close(file.handle) != 0) {
    e3report(ErrorCode::writing_file, file.path, nullptr);
    return -1;
  }
  return 0;
}
