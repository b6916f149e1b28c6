#include "converter/code_page_file.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/f3.h"

int write_code_page_file(const char* table_name) {
  // The name the system is asked for, with the table's directories as written: then the
  // last extension (".DBF") becomes ".cpg".
  char path[kNameBuffer];
  f3spelling(path, table_name, ".DBF");
  char* last = strrchr(path, '/');
  char* point = strrchr(last != nullptr ? last : path, '.');
  if (point == nullptr || static_cast<size_t>(point - path) + 5 > sizeof path) return -1;
  memcpy(point, ".cpg", 5);

  // Written as the table is, under a name of its own and then moved over the old file.
  return d3replace_file(path, kCodePageName, static_cast<int32_t>(strlen(kCodePageName)));
}
