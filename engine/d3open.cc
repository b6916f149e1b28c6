// Opening, finding, selecting and closing tables.
#include <algorithm>
#include <cstring>

#include "engine/d3append.h"
#include "engine/d3batch.h"
#include "engine/d3open.h"
#include "engine/d3workspace.h"
#include "engine/dbf_format.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/file_access.h"
#include "engine/handle_pool.h"
#include "engine/memory.h"
#include "engine/os.h"

namespace {

// Gives a slot that d3open took back to the pool.
void release_slot(int16_t slot) { last_opened = h4free(slot, &data_pool); }

// Reads the field descriptors of a header image into table->fields and sets record_length.
// The image holds at least one descriptor's bytes beyond the header length, all zero.
// 0, or -1 after reporting (900 / 260); table->fields is then freed.
int read_fields(DataFile* table, const uint8_t* image) {
  int position = kDbfPrefix;
  while (position < table->header_length && image[position] != kHeaderEnd) {
    position += kDescriptorSize;
  }
  table->field_count = static_cast<int16_t>(position / kDescriptorSize - 1);
  table->fields = static_cast<FieldDef*>(
      u3alloc(static_cast<uint16_t>(table->field_count * sizeof(FieldDef))));
  if (table->fields == nullptr) return -1;
  int32_t running = 1;  // the deletion flag
  for (int i = 0; i < table->field_count; ++i) {
    const uint8_t* descriptor = image + kDbfPrefix + kDescriptorSize * i;
    FieldDef& field = table->fields[i];
    std::memcpy(field.name, descriptor + kFieldName, kFieldNameBytes);
    field.type = static_cast<char>(descriptor[kFieldType]);
    int32_t width;
    if (field.type == 'C') {
      width = get16(descriptor + kFieldLength);
      field.decimals = 0;
    } else {
      width = descriptor[kFieldLength];
      field.decimals = descriptor[kFieldDecimals];
    }
    field.width = static_cast<int16_t>(width);
    field.offset = static_cast<uint16_t>(running);
    running += width;
    if (running > kMaxRecordLength) {
      u3free(table->fields);
      table->fields = nullptr;
      e3report(ErrorCode::record_too_long, nullptr);
      return -1;
    }
  }
  table->record_length = static_cast<uint16_t>(running);
  return 0;
}

// Makes the file end with the records the header counts and the end-of-file byte. Left
// alone: the counted records with or without that byte, and whatever less than a record
// another program left after the byte. A torn append is cut off, a short file is extended
// with zero bytes. 0, or -1 after reporting.
int repair_length(DataFile* table) {
  int64_t length = f3length(table->handle);
  if (length < 0) {
    e3report(ErrorCode::overwritten_memory, nullptr);
    return -1;
  }
  // Where the end-of-file byte after the counted records belongs.
  const int64_t end = int64_t{table->header_length} +
                      int64_t{table->header_record_count} * table->record_length;
  if (length == end) return 0;
  bool ends_there = false;
  if (length > end) {
    uint8_t byte = 0;
    if (f3read(table->handle, end, &byte, 1) != 1) {
      e3report(ErrorCode::reading_file, table->file_name, nullptr);
      return -1;
    }
    ends_there = byte == kFileEnd;
  }
  const int64_t on_file = (length - table->header_length) / table->record_length;
  if (ends_there && (length == end + 1 || on_file == table->header_record_count)) return 0;
  // Anything else is an append torn before its count was written, or a file cut short. The
  // end-of-file byte goes right after the counted records, so that no reader that scans to
  // it takes the torn bytes (a blank deletion flag first) for one more record.
  if (d3end_after(table, table->header_record_count) != 0) {
    e3report(ErrorCode::changing_size, table->file_name, nullptr);
    return -1;
  }
  return 0;
}

// Reads and checks the header of an open table file, fills the field list and the record
// buffer, and repairs the file length. 0, or -1 after reporting; whatever was allocated is
// left in *table for the caller to free.
int load_table(DataFile* table, const char* path) {
  uint8_t fixed[kFixedHeaderBytes];
  bool is_database = f3read(table->handle, 0, fixed, kFixedHeaderBytes) == kFixedHeaderBytes;
  if (is_database) {
    table->version = fixed[kVersionOffset];
    std::memcpy(table->update_date, fixed + kDateOffset, 3);
    table->header_record_count = get32(fixed + kCountOffset);
    table->header_length = get16(fixed + kHeaderLengthOffset);
    // A header shorter than its 32-byte prefix would put records over the header bytes, and
    // a negative count would cut the repair into the header: neither is a table.
    is_database = table->header_length <= kMaxHeaderLength &&
                  table->header_length >= kDbfPrefix && table->header_record_count >= 0;
  }
  uint8_t* image = nullptr;
  if (is_database) {
    // Room up to the next descriptor boundary plus one descriptor, zero beyond the header.
    int image_size = (table->header_length / kDescriptorSize + 2) * kDescriptorSize;
    image = static_cast<uint8_t*>(u3alloc(static_cast<uint16_t>(image_size)));
    if (image == nullptr) return -1;
    is_database = f3read(table->handle, 0, image, table->header_length) == table->header_length;
  }
  if (!is_database) {
    u3free(image);
    e3report(ErrorCode::not_a_database, path, nullptr);
    return -1;
  }
  int fields_read = read_fields(table, image);
  u3free(image);
  if (fields_read != 0) return -1;

  table->record = static_cast<char*>(u3alloc(static_cast<uint16_t>(table->record_length + 1)));
  if (table->record == nullptr) return -1;
  std::memset(table->record, ' ', table->record_length);  // the byte after it stays zero
  return repair_length(table);
}

}  // namespace

int16_t d3lookup(const char* name) {
  char wanted[kNameBuffer];
  f3add_ext(wanted, name, ".DBF");
  size_t n = std::min(std::strcspn(wanted, " "), sizeof(DataFile::file_name) - 1);
  for (int16_t h = last_opened; h >= 0; h = h4links(data_pool, h)->prev) {
    const char* file_name = d3table(h)->file_name;
    if (std::strncmp(file_name, wanted, n) == 0 && (file_name[n] == ' ' || file_name[n] == 0)) {
      return h;
    }
  }
  return -1;
}

int16_t d3select(int16_t handle) {
  int16_t before = current_table;
  for (int16_t h = last_opened; h >= 0; h = h4links(data_pool, h)->prev) {
    if (h == handle) {
      current_table = handle;
      break;
    }
  }
  return before;
}

int16_t d3open(const char* name) {
  if (d3ready() != 0) return -1;
  char path[kNameBuffer];
  char spelling[kNameBuffer];
  f3add_ext(path, name, ".DBF");
  f3spelling(spelling, name, ".DBF");
  int16_t open_already = d3lookup(path);
  if (open_already >= 0) {
    current_table = open_already;
    return open_already;
  }
  int16_t handle = -1;
  for (int round = 0; round < 3; ++round) {
    handle = f3open(path, 0, spelling);
    if (handle < 0) return -1;
    // Marked in use before anything is read. The mark is found taken only while another
    // program replaces the table (for a moment: the retries outlast it), or by a program
    // that locks all of the file, which the header byte then meets as well.
    if (f3share(handle, 1, kInUseMark, 1) == -1) {
      (void)f3close(handle);
      return -1;
    }
    // A table replaced between the open and the mark is opened again under its name.
    if (os_ops->same_file(handle, spelling)) break;
    if (round < 2) (void)f3close(handle);
  }
  return d3open_handle(path, handle, spelling);
}

int16_t d3open_handle(const char* path, int16_t handle, const char* spelling) {
  if (d3ready() != 0) {
    (void)f3close(handle);
    return -1;
  }
  int16_t slot = h4get(last_opened, &data_pool);
  if (slot < 0) {
    (void)f3close(handle);
    return -1;
  }
  last_opened = slot;
  DataFile* table = d3table(slot);
  std::memcpy(table->file_name, path, strnlen(path, sizeof table->file_name - 1));
  const char* asked = spelling != nullptr ? spelling : path;
  std::memcpy(table->spelling, asked, strnlen(asked, sizeof table->spelling - 1));
  table->handle = handle;
  int locked = f3lock(table->handle, 1, kLockBase, 1);
  if (locked != 0) {
    (void)f3close(table->handle);
    release_slot(slot);
    if (locked == -2) e3report(ErrorCode::header_in_use, path, nullptr);
    return -1;
  }

  int loaded = load_table(table, path);
  // A header byte left held would shut every other program out of the table: the open
  // fails, and closing the file lets the byte go.
  if (f3unlock(table->handle, kLockBase, 1) != 0) loaded = -1;
  if (loaded != 0) {
    u3free(table->record);
    u3free(table->fields);
    (void)f3close(table->handle);
    release_slot(slot);
    return -1;
  }
  current_table = slot;
  return slot;
}

int d3close() {
  DataFile* table = d3current_or_report();
  if (table == nullptr) return -1;
  int result = d3round(table);  // the gathered records first; the close goes on regardless
  d3free_batch(table);
  u3free(table->record);
  table->record = nullptr;
  u3free(table->fields);
  table->fields = nullptr;
  table->field_count = 0;

  if (d3lock(0, 1) != 0) result = -1;  // reported; the close goes on
  uint8_t on_file[3];
  if (f3read(table->handle, kDateOffset, on_file, 3) != 3) {
    e3report(ErrorCode::reading_file, table->file_name, nullptr);
    result = -1;
  } else if (std::memcmp(table->update_date, on_file, 3) > 0) {
    if (f3write(table->handle, kDateOffset, table->update_date, 3) != 3) {
      e3report(ErrorCode::writing_file, table->file_name, nullptr);
      result = -1;
    }
  }
  if (d3unlock(-1) != 0) result = -1;

  int16_t closed = current_table;
  int16_t handle = table->handle;
  char file_name[sizeof table->file_name];
  std::memcpy(file_name, table->file_name, sizeof file_name);
  int16_t neighbour = h4free(closed, &data_pool);
  if (closed == last_opened) last_opened = neighbour;
  current_table = last_opened;
  if (f3close(handle) != 0) {
    e3report(ErrorCode::closing_database, file_name, nullptr);
    result = -1;
  }
  return result;
}

int d3sync() {
  DataFile* table = d3current_or_report();
  if (table == nullptr || d3round(table) != 0) return -1;
  if (f3sync(table->handle) != 0 || f3sync_directory(table->spelling) != 0) {
    e3report(ErrorCode::writing_file, table->file_name, nullptr);
    return -1;
  }
  return 0;
}

void d3discard_open(int16_t slot) {
  DataFile* table = d3table(slot);
  const int16_t handle = table->handle;
  d3free_batch(table);
  u3free(table->record);
  u3free(table->fields);
  release_slot(slot);
  current_table = last_opened;
  if (handle >= 0) (void)f3close(handle);  // -1: closed already, for a rename
}

void d3reset() {
  while (data_pool != nullptr && last_opened >= 0) {
    current_table = last_opened;
    (void)d3close();
  }
  d3forget();
  os_ops->forget_listings();
}
