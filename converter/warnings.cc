/*
 * Builds warning lines and prints them to the stream the caller passes in; nothing is kept between
 * calls. The field check walks the requested header and the table made from it side by side, so
 * both must list their fields in the same order. The name check asks the engine which spellings
 * lie in the directory and prints only if several do and none is the built name. For size,
 * records_past turns a byte limit into a record number, which the caller hands to warn_about_size
 * together with the same limit.
 */
#include "converter/warnings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

// Width 254 passes silently, 255 gets the milder line and 256 upwards the stronger one; both lines
// give this value as the width to split to.
constexpr int kWidestCharacterForReaders = 254;

// The field's name as the table stores it, for the warning lines.
std::string stored_name(const FieldDef& field) {
  // strnlen bounds the read, so a name that fills all kFieldNameChars with no terminating zero
  // still ends there.
  return std::string(field.name, strnlen(field.name, kFieldNameChars));
}

}  // namespace

// The line for the table's name (as asked of the system) when names other than it stand for
// it.
void warn_about_name_clash(const char* table_name, FILE* warnings) {
  if (warnings == nullptr) return;
  char name[kNameBuffer];
  char found[1024];
  const int count = d3table_spellings(table_name, name, found, sizeof found);
  // Negative counts leave here too, so the cast to size_t below cannot wrap.
  if (count < 2) return;
  const char* last = strrchr(name, '/');
  const std::string built = last != nullptr ? last + 1 : name;
  std::vector<std::string> names;
  const size_t listed_names = static_cast<size_t>(count);
  // The names lie one after another, each ended by a zero byte. An empty name, the end of the
  // buffer or the reported count stops the walk, whichever comes first.
  for (const char* p = found; p < found + sizeof found && *p != 0 && names.size() < listed_names;
       p += strlen(p) + 1) {
    names.emplace_back(p);
  }
  // With the built name itself among the spellings, it is clear which file is meant.
  if (std::find(names.begin(), names.end(), built) != names.end()) return;
  std::sort(names.begin(), names.end());
  std::string listed;
  for (size_t i = 0; i < names.size(); ++i) {
    listed += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    listed += names[i];
  }
  // The count can exceed the names that were read from the buffer; the line then says so.
  if (names.size() < listed_names) listed += " and more";
  fprintf(warnings,
          "qordan: warning: %s stand in the way of %s: names that differ only in case cannot "
          "be told apart; remove or rename all but one\n",
          listed.c_str(), built.c_str());
}

void warn_about_fields(const FieldTable& header, const DataFile& table, FILE* warnings) {
  // The smaller count keeps the index within both field lists.
  const int count = header.field_count < table.field_count ? header.field_count : table.field_count;
  for (int i = 0; i < count; ++i) {
    const FieldDef& source = header.fields[i];
    const FieldDef& target = table.fields[i];
    const std::string name = stored_name(target);
    // Stops at the first match, so a field gets one such line however many earlier fields share
    // its name.
    for (int j = 0; j < i; ++j) {
      if (stored_name(table.fields[j]) != name) continue;
      fprintf(warnings,
              "qordan: warning: field %d becomes %s, the name of field %d: dbffile refuses "
              "the table, most readers keep one of the two columns; rename one in the .hdr so "
              "that their first 10 characters differ\n",
              i + 1, name.c_str(), j + 1);
      break;
    }
    // 255 still fits the one length byte that most readers take; from 256 on they misread it.
    if (target.type == 'C' && target.width > kWidestCharacterForReaders + 1) {
      fprintf(warnings,
              "qordan: warning: field %d (%s) is %d wide: LibreOffice, GDAL and dbview "
              "misplace the fields after it, SheetJS opens no sheet, node-dbf loses a record, "
              "dbf-reader refuses the file; split it in the .hdr into fields of at most %d\n",
              i + 1, name.c_str(), target.width, kWidestCharacterForReaders);
    } else if (target.type == 'C' && target.width > kWidestCharacterForReaders) {
      fprintf(warnings,
              "qordan: warning: field %d (%s) is %d wide, more than dBASE's %d: readers held "
              "to that limit may refuse the file; split it in the .hdr into fields of at most "
              "%d\n",
              i + 1, name.c_str(), target.width, kWidestCharacterForReaders,
              kWidestCharacterForReaders);
    }
    // Tests the header's width, because the table's is already fitted: an N field asked for at 20
    // is 19 in the table.
    if ((target.type == 'N' && source.width > kNumericMaxLength) ||
        (target.type == 'D' && source.width != kDateLength)) {
      fprintf(warnings,
              "qordan: warning: field %d (%s) is %d wide in the header: its values are fitted "
              "to the table's width of %d%s\n",
              i + 1, name.c_str(), source.width, target.width,
              target.type == 'N' ? "; one still longer becomes asterisks, which pgdbf refuses "
                                   "and other readers show as empty"
                                 : "");
    }
  }
}

uint64_t records_past(int64_t limit, int header_length, int record_length) {
  const int64_t room = limit - header_length - 1;  // the bytes the records may fill
  // Not even an empty table fits, or the length would divide by zero or less: the first record
  // counts as past the limit.
  if (room < 0 || record_length < 1) return 1;
  // With limit 100, header 33 and records of 10, room is 66: six records make 94 bytes, the
  // seventh 104, so the result is 7.
  return static_cast<uint64_t>(room / record_length) + 1;
}

void warn_about_size(int64_t limit, uint64_t record, FILE* warnings) {
  constexpr int64_t kGiB = int64_t{1} << 30;
  // The longest number, 19 digits and a sign, takes 27 bytes with its unit and terminator.
  char size[32];
  if (limit % kGiB == 0) {
    snprintf(size, sizeof size, "%lld GiB", static_cast<long long>(limit / kGiB));
  } else {
    snprintf(size, sizeof size, "%lld bytes", static_cast<long long>(limit));
  }
  fprintf(warnings,
          "qordan: warning: from record %llu on the table is larger than %s: readers that "
          "take files of at most %s stop short of its end\n",
          static_cast<unsigned long long>(record), size, size);
}
