#include "converter/record_converter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/engine.h"

namespace {

constexpr unsigned char kEndMark = 0x5C;
constexpr unsigned char kSkipMark = 0xFE;
constexpr int kEsc = 27;

// Says when the next pause for the keyboard and the terminal's counter is due.
struct Pace {
  uint64_t last_ms = 0;
  bool started = false;

  bool due(uint64_t now_ms) {
    if (started && now_ms - last_ms < kPaceMs) return false;
    started = true;
    last_ms = now_ms;
    return true;
  }
};

// The "\rRecord %lu" line. Off a terminal every count is written; on a terminal only the
// paced ones and the last, each flushed, so that it runs without a write per record.
struct CounterLine {
  FILE* out;
  bool terminal;
  unsigned long latest = 0;
  bool latest_shown = false;

  void write(unsigned long count) { fprintf(out, "\rRecord %lu", count); }

  void show(unsigned long count, bool paced) {
    latest = count;
    latest_shown = !terminal || paced;
    if (!latest_shown) return;
    write(count);
    if (terminal) fflush(out);
  }

  // On a terminal: writes the latest count when the pace skipped it, so the last one shown
  // is exact.
  void settle() {
    if (latest_shown) return;
    write(latest);
    fflush(out);
    latest_shown = true;
  }
};

// A data file that could not be read, reported as the engine reports a file it cannot
// read, with the system's reason.
void report_read_failure(const char* path, int error) {
  e3report_errno(140, error, path, nullptr);
}

// The table's name: the base name, with ".DBF" added here when its last component has a
// point. The engine takes a point there for the table's own extension: the base name
// notes.txt would name the table NOTES.TXT and replace the file notes.txt beside it.
void make_table_name(const char* base, char* name, size_t size) {
  const char* last = base;
  for (const char* p = base; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  snprintf(name, size, "%s%s", base, strchr(last, '.') != nullptr ? ".DBF" : "");
}

}  // namespace

RecordPlacement place_fields(const FieldTable& table, const DataFile& open_table) {
  RecordPlacement placement{};
  int count = std::min<int>(table.field_count, open_table.field_count);
  count = std::clamp(count, 0, kMaxFields);
  int from = 0;
  int record_length = open_table.record_length;
  for (int i = 0; i < count; ++i) {
    const FieldDef& source = table.fields[i];
    const FieldDef& target = open_table.fields[i];
    const int from_length = std::max<int>(source.width, 0);
    const int to = std::min<int>(target.offset, record_length);
    const int to_length = std::clamp<int>(target.width, 0, record_length - to);
    // Cutting a number would change its value: "-42.00" would become "-".
    const bool fit_number = (target.type == 'N' || target.type == 'F') && from_length > to_length;
    placement.copies[i] = FieldCopy{from, from_length, to, to_length, fit_number};
    from += from_length;
  }
  placement.count = count;
  return placement;
}

void fit_number_into(const char* value, int length, char* field, int to_length) {
  int begin = 0;
  int end = length;
  while (begin < end && value[begin] == ' ') ++begin;
  while (end > begin && value[end - 1] == ' ') --end;
  const int value_length = end - begin;
  if (value_length > to_length) {
    memset(field, '*', static_cast<size_t>(to_length));
    return;
  }
  const int blanks = to_length - value_length;
  memset(field, ' ', static_cast<size_t>(blanks));
  memcpy(field + blanks, value + begin, static_cast<size_t>(value_length));
}

void fill_record(const RecordPlacement& placement, const char* data, char* record) {
  for (int i = 0; i < placement.count; ++i) {
    const FieldCopy& copy = placement.copies[i];
    if (copy.fit_number) {
      fit_number_into(data + copy.from, copy.from_length, record + copy.to, copy.to_length);
      continue;
    }
    const int length = std::min(copy.from_length, copy.to_length);
    memcpy(record + copy.to, data + copy.from, static_cast<size_t>(length));
    if (copy.to_length > length) {
      memset(record + copy.to + length, ' ', static_cast<size_t>(copy.to_length - length));
    }
  }
}

int convert_records_with(const Conversion& conversion, LeftOpen* left_open) {
  const FieldTable& table = *conversion.table;
  Console& console = *conversion.console;
  FILE* out = conversion.out;
  // The loader refuses these; nothing below may run past its buffers if it did not.
  if (table.field_count < 1 || table.field_count > kMaxFields || table.record_size < 1 ||
      table.record_size > kMaxRecordSize) {
    return kOutcomeFailed;
  }
  char path[kPathSize];
  if (snprintf(path, sizeof path, "%s.dta", conversion.base_name) >=
      static_cast<int>(sizeof path)) {
    return kOutcomeFailed;
  }
  FILE* data = fopen(path, "rb");
  if (data == nullptr) return kOutcomeFailed;
  // Large reads: one system call per several hundred records, through a buffer that lives
  // as long as the file may stay open.
  setvbuf(data, left_open->data_buffer, _IOFBF, sizeof left_open->data_buffer);

  // Linux opens a directory for reading, and a failing device may refuse the first read:
  // either fails here, before an existing table is replaced.
  const int first = getc(data);
  if (first == EOF && ferror(data)) {
    report_read_failure(path, errno);
    fclose(data);
    return kOutcomeFailed;
  }
  ungetc(first, data);

  fprintf(out, "\nConverting %s", path);
  char table_name[kBaseNameSize + 4];
  make_table_name(conversion.base_name, table_name, sizeof table_name);
  const int16_t handle = d3create(table_name, table.fields, table.field_count, 0);
  if (handle < 0) {
    fclose(data);
    return kOutcomeFailed;
  }
  left_open->table = handle;
  const DataFile* open_table = d3current();
  char* record = d3record();
  if (open_table == nullptr || record == nullptr) {
    fclose(data);
    return kOutcomeFailed;
  }
  const RecordPlacement placement = place_fields(table, *open_table);
  const size_t data_record_size = static_cast<size_t>(table.record_size) + 1;
  char data_record[kRecordBufferSize];

  fprintf(out, "\n");
  KeysSession keys(console);
  CounterLine counter_line{out, console.output_is_terminal()};
  Pace pace;
  uint32_t counter = 0;
  for (;;) {
    // A pause for the keyboard (and the terminal's counter) after the first record and
    // then every kPaceMs: a poll per record would cost a system call per record.
    const bool paced = pace.due(console.now_ms());
    counter_line.show(counter, paced);
    const size_t got = fread(data_record, 1, data_record_size, data);
    if (got < data_record_size && ferror(data)) {
      // A read that failed is not the end of the data: the conversion did not complete.
      const int error = errno;
      counter_line.settle();
      report_read_failure(path, error);
      fclose(data);
      return kOutcomeFailed;
    }
    if (got < data_record_size || static_cast<unsigned char>(data_record[0]) == kEndMark) {
      counter_line.settle();
      left_open->data_file = data;
      return kOutcomeCompleted;
    }
    if (static_cast<unsigned char>(data_record[0]) != kSkipMark) {
      fill_record(placement, data_record, record);
      if (d3write(0) != 0) {
        fclose(data);
        return kOutcomeFailed;
      }
      ++counter;
    }
    if (!paced || !console.key_waiting()) continue;
    if (console.read_key() != kEsc) continue;
    fprintf(out, "\nAbort conversion (Y/N)? ");
    fflush(out);
    int answer = console.read_key();
    if (answer == 'Y' || answer == 'y') {
      d3close();
      left_open->table = -1;
      fclose(data);
      return kOutcomeAborted;
    }
    fprintf(out, "\n");
  }
}

void close_left_open(LeftOpen* left_open) {
  if (left_open->table >= 0) {
    // Selected twice: the second call says whether the first found it open.
    d3select(left_open->table);
    if (d3select(left_open->table) == left_open->table) d3close();
    left_open->table = -1;
  }
  if (left_open->data_file != nullptr) fclose(left_open->data_file);
  left_open->data_file = nullptr;
}

int convert_records() {
  // Static: the files stay open until the program ends, which closes them.
  static LeftOpen left_open;
  const Conversion conversion{base_name, &field_table, &system_console(), stdout};
  return convert_records_with(conversion, &left_open);
}
