// A database dropped on qordan.exe in Windows Explorer, which starts the program with the
// dropped file's full path, extension and all ("Z:\...\My Data\members.hdr"): the run is the
// one the user means, the database's base name converted in its own folder, so that no path
// is longer than a base name may be.
#pragma once

#include <string>

struct DroppedDatabase {
  std::string folder;  // the file's folder, as given ("" where the path names none)
  std::string base;    // the file's name without its extension
};

// When path names an existing file whose name ends in .hdr or .dta, in any case: true, with
// its folder and base name in *dropped. False for anything else (a base name as typed).
bool dropped_database(const char* path, DroppedDatabase* dropped);
