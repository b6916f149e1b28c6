// Fuzz target: a whole conversion of an arbitrary (.hdr, .dta) pair. Input: one flags byte,
// the .hdr length as two bytes (little-endian, taken modulo what is left), the .hdr bytes,
// then the .dta bytes. Flags bit 0: the output counts as a terminal; bits 1-7: the number of
// keyboard polls after which Esc and Y arrive (0: no keys). The converter reads its own
// files from a scratch directory; the table goes to the in-memory file system. What a
// conversion leaves open for the program's end to close, the target closes itself.
#include <algorithm>
#include <cstring>
#include <string>

#include "converter/header_loader.h"
#include "converter/record_converter.h"
#include "converter/run.h"
#include "engine/engine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scripted_console.h"

namespace {

constexpr size_t kMaxTableBytes = 4 * 1024 * 1024;

// Records the loop must append: data records of record_size + 1 bytes up to a short one or
// one starting with 0x5C, less those starting with 0xFE.
int32_t expected_records(const uint8_t* dta, size_t size, int record_size) {
  size_t step = static_cast<size_t>(record_size) + 1;
  int32_t count = 0;
  for (size_t at = 0; at + step <= size && dta[at] != 0x5C; at += step) {
    if (dta[at] != 0xFE) ++count;
  }
  return count;
}

// Every table record holds its data record's fields, each cut or blank-filled to the width of
// its table field (a number the table holds in fewer bytes fitted to it), behind a blank
// deletion flag.
void check_records(const uint8_t* dta, size_t size, const FieldTable& source) {
  const DataFile* table = d3current();
  fuzz_check(table != nullptr && table->field_count == source.field_count,
             "the table has one field per header field");
  size_t step = static_cast<size_t>(source.record_size) + 1;
  int32_t n = 0;
  std::string expected;
  for (size_t at = 0; at + step <= size && dta[at] != 0x5C; at += step) {
    if (dta[at] == 0xFE) continue;
    fuzz_check(d3read(++n) == 0, "a counted record reads");
    expected.assign(table->record_length, ' ');
    size_t from = at;  // field 1 starts at the record's first byte, the one that carries the marks
    for (int i = 0; i < source.field_count; ++i) {
      const FieldDef& target = table->fields[i];
      size_t width = static_cast<size_t>(source.fields[i].width);
      size_t room = static_cast<size_t>(target.width);
      std::string value(reinterpret_cast<const char*>(dta + from), width);
      if (target.type == 'N' && width > room) {
        // Fitted: the value without the blanks around it, right-aligned, or all asterisks.
        size_t first = value.find_first_not_of(' ');
        value = first == std::string::npos
                    ? ""
                    : value.substr(first, value.find_last_not_of(' ') + 1 - first);
        value = value.size() > room ? std::string(room, '*')
                                    : std::string(room - value.size(), ' ') + value;
      }
      size_t copied = std::min(width, room);
      expected.replace(target.offset, copied, value, 0, copied);
      from += width;
    }
    fuzz_check(expected.compare(0, expected.size(), d3record(), table->record_length) == 0,
               "each table record holds its data record's fields");
  }
}

}  // namespace

int fuzz_conversion(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int flags = data[0];
  size_t rest = size - 3;
  size_t hdr_size = (static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8) % (rest + 1);
  const uint8_t* hdr = data + 3;
  const uint8_t* dta = hdr + hdr_size;
  size_t dta_size = rest - hdr_size;

  static const std::string base = scratch_dir() + "/f";
  write_whole_file(base + ".hdr", hdr, hdr_size);
  write_whole_file(base + ".dta", dta, dta_size);
  static FieldTable fields;
  fields = FieldTable{};
  mem_os::install(kMaxTableBytes);
  FILE* out = null_stream();  // opened once, before the count of descriptors
  const int free_descriptor = lowest_free_descriptor();

  if (load_header_from(base.c_str(), &fields, out) != 0) return 0;
  ScriptedConsole console;
  console.clock_ms = 0;
  console.step_ms = 7;
  console.terminal = (flags & 1) != 0;
  if (flags >> 1 != 0) {
    console.keys = {27, 'Y'};
    console.first_key_poll = flags >> 1;
  }
  static LeftOpen left_open;  // its read buffer is 64 KiB
  const RunOutcome outcome =
      convert_records_with(Conversion{base.c_str(), &fields, &console, out, out}, &left_open);
  fuzz_check(outcome == RunOutcome::failed || outcome == RunOutcome::completed ||
                 outcome == RunOutcome::aborted,
             "the conversion ends with one of its outcomes");
  fuzz_check(!console.in_keys, "the keyboard is given back");
  if (outcome == RunOutcome::completed) {
    fuzz_check(d3reccount() == expected_records(dta, dta_size, fields.record_size),
               "every data record up to the end mark is appended once");
    check_records(dta, dta_size, fields);
    fuzz_check(left_open.data_file != nullptr && left_open.table >= 0,
               "a completed conversion hands back its data file and table");
  }
  if (outcome == RunOutcome::aborted) {
    fuzz_check(d3current() == nullptr, "an abort closes the table");
    fuzz_check(left_open.data_file == nullptr && left_open.table < 0,
               "an abort leaves nothing open");
  }
  close_left_open(&left_open);  // what the program's end does
  reset_engine();
  fuzz_check(mem_os::open_descriptors() == 0, "no table file is left open");
  fuzz_check(lowest_free_descriptor() == free_descriptor, "the data file is closed");
  return 0;
}
