/*
 * Splits a path where its last component starts and accepts it by extension and existence.
 * *dropped is written only when both hold, so a refused path leaves it untouched.
 */
#include "converter/dropped_file.h"

#include <cstring>

#include "converter/names.h"

namespace {

bool has_database_extension(const std::string& name) {
  // ".hdr" alone has four characters and no base name; "a.hdr" is the shortest accepted.
  if (name.size() < 5) return false;  // a name before the extension
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return extension == ".hdr" || extension == ".dta";
}

}  // namespace

bool dropped_database(const char* path, DroppedDatabase* dropped) {
  const std::string given(path);
  // The folder ends at the last separator, or after a drive ("C:name.hdr").
  size_t name_start = given.find_last_of("/\\");
  name_start = name_start != std::string::npos ? name_start + 1
               : given.size() > 1 && given[1] == ':' ? 2
                                                     : 0;
  const std::string name = given.substr(name_start);
  if (!has_database_extension(name) || !is_existing_file(path)) return false;
  // The folder keeps its separator: "C:\a\x.hdr" gives "C:\a\" and "x".
  dropped->folder = given.substr(0, name_start);
  dropped->base = name.substr(0, name.size() - 4);
  return true;
}
