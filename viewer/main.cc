// qordanman: the converter's reference manual, shown full-screen in the terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "manual/manual.h"
#include "standard_streams.h"
#include "terminal.h"
#include "version.h"
#include "viewer.h"

namespace {

constexpr const char* kHelp =
    "Usage: qordanman\n"
    "Shows the reference manual of qordan, the FileExpress to dBASE converter, full-screen\n"
    "in the terminal. Arrows, PgUp, PgDn, Home and End move; N goes to a line, F finds,\n"
    "C finds again, T writes the manual to a file; Esc quits.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See qordanman(1).\n";

// Prints text; 0, or 1 when standard output could not take it.
int print_and_exit(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The viewer takes no argument; these two alone are options, anything else is ignored.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return print_and_exit(kHelp);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return print_and_exit("qordanman " QORDAN_VERSION "\n");
  }
  open_standard_descriptors();
  Terminal terminal;
  std::string error;
  if (!terminal.open(&error)) {
    std::fprintf(stderr, "qordanman: %s\n", error.c_str());
    return 1;
  }
  ViewerState state;
  Viewer viewer{kManual, state, terminal, terminal, posix_output_files()};
  int status = run_viewer(viewer);
  terminal.close();
  return status;
}
