#include "converter/code_page_file.h"

#include <cstring>

#include "engine/engine.h"

int write_code_page_file(const char* table_name) {
  // The table's name as the system is asked for it, its last extension (".DBF") ".cpg".
  char path[kNameBuffer];
  if (d3sibling_name(table_name, ".cpg", path) != 0) return -1;

  // Written as the table is, under a name of its own and then moved over the old file.
  return d3replace_file(path, kCodePageName, static_cast<int32_t>(strlen(kCodePageName)));
}
