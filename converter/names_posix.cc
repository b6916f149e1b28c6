/*
 * Tells through POSIX calls whether a path is a regular file and which one entry differs from it
 * only in case, and quotes names for the shell.
 */
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "converter/names.h"

bool is_existing_file(const char* path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts too.
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool names_device(const char*) { return false; }

std::string other_spelling(const char* path) {
  const char* slash = std::strrchr(path, '/');
  // Keeps the slash, so that "sub/A.hdr" gives "sub/" and dir + found stays a valid path.
  const std::string dir = slash != nullptr ? std::string(path, slash + 1) : std::string();
  const char* name = slash != nullptr ? slash + 1 : path;
  DIR* entries = opendir(dir.empty() ? "." : dir.c_str());
  if (entries == nullptr) return "";
  std::string found;
  int count = 0;
  while (dirent* entry = readdir(entries)) {
    if (strcasecmp(entry->d_name, name) != 0 || std::strcmp(entry->d_name, name) == 0) continue;
    // Counting goes on past the first match: for two.hdr, Two.hdr and TWO.hdr make 2, and neither
    // is returned.
    if (++count == 1) found = entry->d_name;
  }
  closedir(entries);
  return count == 1 ? dir + found : "";
}

// Quoted where the shell would split or expand it: 'name', with each ' written as '\''.
std::string shell_word(const std::string& name) {
  // An empty name becomes '', as the shell would otherwise drop the argument.
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./+-:@%,=") == std::string::npos;
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
