// qordan.exe: converts a FileExpress database (BASE.hdr, BASE.dta) into the dBASE table
// BASE.DBF. The command line is taken in UTF-16 (wmain), never through the ANSI code page,
// which would turn a name it lacks into another ("\u03A9mega" into "Omega") or into question
// marks; the arguments go on as the bytes of their UTF-16, which the file layer turns back.
#include <cwchar>
#include <string>
#include <vector>

#include "converter/entry.h"
#include "engine/utf16.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows has UTF-16 wide characters");

extern "C" int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(utf8_from_utf16(reinterpret_cast<const char16_t*>(wide_argv[i]),
                                        std::wcslen(wide_argv[i])));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return qordan_main(argc, argv.data());
}
