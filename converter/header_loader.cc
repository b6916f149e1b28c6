#include "converter/header_loader.h"

#include <cstring>

namespace {

// Working buffers of the formats, as limits of the header: 257 characters for the name line
// and the two free lines at the start, 79 for the other text items.
constexpr int kLongLine = 257;
constexpr int kShortLine = 79;

// Reads a file's bytes; false when reading failed.
bool read_all(FILE* file, std::string* bytes) {
  char block[1 << 14];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) bytes->append(block, got);
  return !ferror(file);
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
  int count = 0;
  if (fscanf(in, "%i%79[^\n]", &count, short_line) != 2) return -1;
  if (reader.line_too_long(kShortLine)) return -1;
  if (fscanf(in, "\n%257[^\n]", long_line) != 1) return -1;
  if (reader.line_too_long(kLongLine)) return -1;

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
    int width = 0, ignored = 0, decimals = 0;
    char type_code = 0, after1 = 0, after2 = 0;
    if (fscanf(in, "\n%257[^\n]", name_line) != 1) return -1;
    if (reader.line_too_long(kLongLine)) return -1;
    if (fscanf(in, " %79[^\n]", short_line) != 1) return -1;
    if (reader.line_too_long(kShortLine)) return -1;
    if (fscanf(in, "%i,%i,%c,%i%c%c", &width, &ignored, &type_code, &decimals, &after1, &after2) !=
        6) {
      return -1;
    }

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

std::string dos_text(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(c);
  }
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

  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    fprintf(out, "\n.hdr file not found.");
    return -1;
  }
  std::string raw;
  bool read_ok = read_all(file, &raw);
  fclose(file);
  if (!read_ok) {
    fprintf(out, "\n.hdr file could not be read.");
    return -1;
  }

  std::string text = dos_text(raw);
  if (text.empty()) return -1;  // line 1 does not match
  FILE* in = fmemopen(text.data(), text.size(), "r");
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
