// qordan.exe: converts a FileExpress database (BASE.hdr, BASE.dta) into the dBASE table
// BASE.DBF. The command line is taken in UTF-16 (wmain), never through the ANSI code page,
// which would turn a name it lacks into another ("\u03A9mega" into "Omega") or into question
// marks; the arguments go on as the bytes of their UTF-16, which the file layer turns back.
// Started from Windows Explorer (the only process on its console), it takes a dropped .hdr
// or .dta for its database and asks for a key before its window closes.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "converter/dropped_file.h"
#include "converter/entry.h"
#include "engine/utf16.h"
#include "process/console_window.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows has UTF-16 wide characters");

namespace {

// The dropped database's base name, in its folder made the working directory; the path
// without its extension where the folder cannot be entered.
std::string base_of_dropped(const DroppedDatabase& dropped) {
  std::u16string folder;
  if (dropped.folder.empty()) return dropped.base;
  if (utf16_from_utf8(dropped.folder.data(), dropped.folder.size(), &folder) &&
      SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(folder.c_str())) != 0) {
    return dropped.base;
  }
  return dropped.folder + dropped.base;
}

}  // namespace

extern "C" int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(utf8_from_utf16(reinterpret_cast<const char16_t*>(wide_argv[i]),
                                        std::wcslen(wide_argv[i])));
  }
  const bool own_window = alone_on_console();
  DroppedDatabase dropped;
  if (own_window && argc == 2 && dropped_database(arguments[1].c_str(), &dropped)) {
    arguments[1] = base_of_dropped(dropped);
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = qordan_main(argc, argv.data());
  if (own_window) wait_before_closing();
  return status;
}
