#include "converter/header_loader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "converter/failure_notes.h"
#include "converter/text_stream.h"

namespace {

// Working buffers of the formats, as limits of the header: 257 characters for the name line
// and the two free lines at the start, 79 for the other text items.
constexpr int kLongLine = 257;
constexpr int kShortLine = 79;

// The longest header text read. The largest header that can load, 256 fields with every
// line at its limit, written with CR LF, is under 200 KB; the rest is room for empty lines
// between items. A longer file (or a device that never ends) is refused unread.
constexpr size_t kMaxHeaderBytes = 1 << 20;

enum class ReadResult { read, failed, too_long };

// Reads a header file's bytes up to the 0x1A that ends a DOS text, at most kMaxHeaderBytes.
ReadResult read_header_bytes(FILE* file, std::string* bytes, int* error) {
  char block[1 << 14];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) {
    const void* end_mark = memchr(block, 0x1a, got);
    const size_t keep =
        end_mark != nullptr ? static_cast<size_t>(static_cast<const char*>(end_mark) - block) : got;
    if (bytes->size() + keep > kMaxHeaderBytes) return ReadResult::too_long;
    bytes->append(block, keep);
    if (end_mark != nullptr) return ReadResult::read;
  }
  *error = errno;
  return ferror(file) ? ReadResult::failed : ReadResult::read;
}

// A number as %lli read it (beyond long long it stops at the limit) within [low, high].
bool in_range(long long number, long long low, long long high) {
  return number >= low && number <= high;
}

// The formatted reads of one header, over its normalised text.
struct HeaderReader {
  FILE* in;                 // the text, opened as a stream
  const std::string& text;  // the same text, for line numbers
  const char* path;
  FILE* out;

  // After a conversion of at most `limit` characters up to a line feed: true, with the
  // refusal printed, when the line goes on past the limit.
  bool line_too_long(int limit) {
    int next = getc(in);
    if (next == EOF) return false;
    ungetc(next, in);
    if (next == '\n') return false;
    long position = ftell(in);
    long line = 1;
    for (long i = 0; i < position && i < static_cast<long>(text.size()); ++i) {
      if (text[static_cast<size_t>(i)] == '\n') ++line;
    }
    fprintf(out, "\nLine %ld of %s is longer than %d characters.", line, path, limit);
    return true;
  }
};

char dbase_type(char type_code) {
  switch (type_code) {
    case '3':
      return 'D';
    case '5':
    case '6':
      return 'N';
    default:
      return 'C';
  }
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int read_fields(HeaderReader& reader, FieldTable* table) {
  FILE* in = reader.in;
  char long_line[kLongLine + 1];
  char short_line[kShortLine + 1];

  if (fscanf(in, "%257[^\n]", long_line) != 1) return -1;
  if (reader.line_too_long(kLongLine)) return -1;
  // Numbers are read wider than they are kept, so that one written with more digits than
  // its place holds is refused rather than wrapped.
  long long count_read = 0;
  if (fscanf(in, "%lli%79[^\n]", &count_read, short_line) != 2) return -1;
  if (reader.line_too_long(kShortLine)) return -1;
  if (fscanf(in, "\n%257[^\n]", long_line) != 1) return -1;
  if (reader.line_too_long(kLongLine)) return -1;

  if (!in_range(count_read, INT_MIN, INT_MAX)) {
    fprintf(reader.out, "\nField count is out of range.");
    return -1;
  }
  const int count = static_cast<int>(count_read);
  if (count > kMaxFields) {
    fprintf(reader.out, "\nToo many fields");
    return -1;
  }
  if (count < 1) {
    fprintf(reader.out, "\nField count of %i is invalid.", count);
    return -1;
  }
  table->field_count = static_cast<int16_t>(count);

  int record_size = 0;
  for (int i = 0; i < count; ++i) {
    // One field: "\n%[^\n] %[^\n]%i,%i,%c,%i%c%c", read in steps so that every text item
    // has its limit checked; all eight items must be found.
    char* name_line = long_line;
    long long width_read = 0, position_read = 0, decimals_read = 0;
    char type_code = 0, after1 = 0, after2 = 0;
    if (fscanf(in, "\n%257[^\n]", name_line) != 1) return -1;
    if (reader.line_too_long(kLongLine)) return -1;
    if (fscanf(in, " %79[^\n]", short_line) != 1) return -1;
    if (reader.line_too_long(kShortLine)) return -1;
    if (fscanf(in, "%lli,%lli,%c,%lli%c%c", &width_read, &position_read, &type_code, &decimals_read,
               &after1, &after2) != 6) {
      return -1;
    }
    if (!in_range(width_read, INT_MIN, INT_MAX) || !in_range(position_read, INT_MIN, INT_MAX) ||
        !in_range(decimals_read, INT16_MIN, INT16_MAX)) {
      fprintf(reader.out, "\nField %i holds a number out of range.", i + 1);
      return -1;
    }
    const int width = static_cast<int>(width_read);
    const int decimals = static_cast<int>(decimals_read);

    FieldDef& field = table->fields[i];
    field = FieldDef{};
    field.width = static_cast<int16_t>(width);
    field.decimals = static_cast<int16_t>(decimals);
    if (width < 1 || width > 256) {
      fprintf(reader.out, "\nField %i width of %i is invalid.", i + 1, width);
      return -1;
    }
    record_size += width;

    if (after2 != '\n') {
      // The rest of the third line; nothing left before its line feed is fine too.
      if (fscanf(in, "%79[^\n]", short_line) == EOF && ferror(in)) return -1;
      if (reader.line_too_long(kShortLine)) return -1;
    }

    sanitise_name(name_line);
    memcpy(field.name, name_line, strnlen(name_line, sizeof field.name));
    field.type = dbase_type(type_code);
  }

  if (record_size > kMaxRecordSize) {
    fprintf(reader.out, "\nRecord size of %i is larger than %i.", record_size, kMaxRecordSize);
    return -1;
  }
  table->record_size = static_cast<int16_t>(record_size);
  return 0;
}

}  // namespace

void to_dos_text(std::string* bytes) {
  std::string& text = *bytes;
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = c;
  }
  text.resize(kept);
}

std::string dos_text(const std::string& raw) {
  std::string text = raw;
  to_dos_text(&text);
  return text;
}

void sanitise_name(char* line) {
  size_t end = strlen(line);
  while (end > 0 && line[end - 1] == ' ') --end;
  for (size_t i = 0; i < end; ++i) {
    if (!is_ascii_alnum(line[i])) line[i] = '_';
  }
}

int load_header_from(const char* base, FieldTable* table, FILE* out) {
  fprintf(out, "\nLoading %s.hdr", base);
  if (strlen(base) > static_cast<size_t>(kMaxBaseNameLength)) {
    fprintf(out, "\nFile name is longer than %d characters.", kMaxBaseNameLength);
    return -1;
  }
  char path[kPathSize];
  snprintf(path, sizeof path, "%s.hdr", base);

  // A FIFO without a writer holds the open, and its reads can wait: the lines so far are
  // seen first.
  fflush(out);
  errno = 0;
  FILE* file = open_for_reading(path);
  if (file == nullptr) {
    const int error = errno;
    fprintf(out, "\n.hdr file not found.");
    note_header_not_opened(base, error);
    return -1;
  }
  std::string text;
  int error = 0;
  const ReadResult read = read_header_bytes(file, &text, &error);
  fclose(file);
  if (read == ReadResult::failed) {
    fprintf(out, "\n.hdr file could not be read.");
    note_reason(path, error);
    return -1;
  }
  if (read == ReadResult::too_long) {
    fprintf(out, "\n.hdr file is longer than %zu bytes.", kMaxHeaderBytes);
    return -1;
  }
  to_dos_text(&text);
  if (text.empty()) return -1;  // line 1 does not match
  FILE* in = open_text_stream(text);
  if (in == nullptr) {
    fprintf(out, "\n.hdr file could not be read.");
    return -1;
  }
  HeaderReader reader{in, text, path, out};
  int result = read_fields(reader, table);
  fclose(in);
  return result;
}

int load_header() {
  return load_header_from(base_name, &field_table, stdout);
}
