/*
 * Gathers lines for standard error in one string that the noting functions append to and
 * take_notes empties. A header that does not exist is first looked for under nearby names, then
 * its name is checked for the look of an option; whatever remains gets the system's reason through
 * note_reason. The error is passed in as a value, so those lookups cannot change it.
 */
#include "converter/failure_notes.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "converter/names.h"

namespace {

constexpr const char kHeaderExtension[] = ".hdr";

// Only text is folded, so end must be given in lower case.
bool ends_with_ignoring_case(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = text[text.size() - n + i];
    const char b = end[i];
    if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) != b) return false;
  }
  return true;
}

bool ends_with(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The base name meant, from a header found for it: "" when none is found. *why says how the
// name typed differs from it.
std::string base_meant(const std::string& base, std::string* why) {
  std::string stem = base;
  if (ends_with_ignoring_case(base, ".hdr") || ends_with_ignoring_case(base, ".dta")) {
    stem = base.substr(0, base.size() - 4);
    *why = "the base name is given without " + base.substr(base.size() - 4);
  } else if (!base.empty() && base.back() == '.') {
    while (!stem.empty() && stem.back() == '.') stem.pop_back();
    *why = "the base name is given without the point";
  }
  // "dir/.hdr" leaves "dir/", which names no database.
  if (stem.empty() || stem.back() == '/' || stem.back() == '\\') return "";
  // An unchanged stem would only test again the path whose open has just failed.
  if (stem != base && is_existing_file((stem + kHeaderExtension).c_str())) return stem;
  // The header in another case, on a system that tells cases apart.
  const std::string spelt = other_spelling((stem + kHeaderExtension).c_str());
  if (spelt.empty()) return "";
  if (!ends_with(spelt, kHeaderExtension)) {
    *why = "there is " + spelt + ", but the extension must be written .hdr: rename it";
    // *why stays set beside the empty result; the caller prints it because it begins with "there
    // is ".
    return "";
  }
  *why = "it is spelt " + spelt;
  // For "Members.HDR" typed and members.hdr on disk this returns "members", and the spelling
  // replaces the earlier reason.
  return spelt.substr(0, spelt.size() - 4);
}

std::string notes;

void write_line(const std::string& line) { notes += "qordan: " + line + "\n"; }

}  // namespace

void note_reason(const char* path, int error) {
  if (names_device(path)) {
    write_line(
               std::string(path) + ": Windows takes this name for a device, not a file: "
                                   "rename the database");
    return;
  }
  // An errno of 0 would read as success, so EIO stands in.
  write_line(std::string(path) + ": " + std::strerror(error != 0 ? error : EIO));
}

void note_header_not_opened(const char* base, int error) {
  const std::string typed(base);
  const std::string path = typed + kHeaderExtension;
  if (error == ENOENT) {
    std::string why;
    const std::string meant = base_meant(typed, &why);
    if (!meant.empty()) {
      write_line(path + " does not exist; " + why + ": qordan " + shell_word(meant));
      return;
    }
    // The prefix must match base_meant's wording: "x.hdr" typed with no header found also leaves a
    // reason, but not one to print.
    if (!why.empty() && why.rfind("there is ", 0) == 0) {
      write_line(path + " does not exist; " + why);
      return;
    }
    if (typed.size() > 1 && typed[0] == '-') {
      write_line(
                 path + " does not exist, and " + typed +
                     " is not an option: the options are --help, --version and -q");
      return;
    }
  }
  note_reason(path.c_str(), error);
}

std::string take_notes() {
  std::string taken;
  taken.swap(notes);
  return taken;
}
