// qordan: converts a FileExpress database (BASE.hdr, BASE.dta) into the dBASE table BASE.DBF.
#include <cstdio>
#include <cstring>
#include <new>

#include "converter/entry.h"
#include "process/standard_streams.h"
#include "version.h"

namespace {

constexpr const char* kHelp =
    "Usage: qordan BASE\n"
    "Converts the FileExpress database BASE.hdr and BASE.dta into the dBASE table\n"
    "BASE.DBF in the same directory, replacing a table of that name.\n"
    "Esc, then Y, aborts.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 converted, 2 aborted, 1 failed, 255 without BASE.\n"
    "See qordan(1).\n";

// Prints text; 0, or 1 with a line on standard error when standard output could not take it.
int print_and_exit(const char* text) {
  std::fputs(text, stdout);
  return finish_standard_output("qordan") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Options only as the one argument, so that any other name, "./--help" too, is a base name.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return print_and_exit(kHelp);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return print_and_exit("qordan " QORDAN_VERSION "\n");
  }
  try {
    return run_qordan(argc, argv);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fputs("qordan: out of memory\n", stderr);
    return kExitFailed;
  }
}
