// qordanman: the converter's reference manual, shown full-screen in the terminal, or written
// as plain text when standard output is not a terminal.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "process/console_window.h"
#include "process/help_conventions.h"
#include "process/standard_streams.h"
#include "version.h"
#include "viewer/manual/manual.h"
#include "viewer/output_files.h"
#include "viewer/plain_text.h"
#include "viewer/terminal.h"
#include "viewer/viewer.h"

namespace {

constexpr const char kHelpText[] =
    "Usage: qordanman\n"
    "Shows the reference manual of qordan, the FileExpress to dBASE converter,\n"
    "full-screen in the terminal. Arrows, PgUp, PgDn, Home and End move; N goes to\n"
    "a line, F finds, C finds again, T writes the manual to a file; Esc quits.\n"
    "With standard output not a terminal, the manual is written there as text.\n"
    "\n";

// Prints text; 0, or 1 with a line on standard error when standard output could not take it.
int print_and_exit(const char* text) {
  std::fputs(text, stdout);
  return finish_standard_output("qordanman") ? 0 : 1;
}

int run(int argc, char** argv) {
  if (!ensure_standard_streams()) return 1;
  // The manual to a pipe whose reader stops (| head) is a failed write, told as one.
  ignore_broken_pipe();
  // The viewer takes no argument; the help and --version alone are options, anything else
  // is ignored.
  if (argc == 2 && asks_for_help(argv[1])) {
    const std::string reference = manual_reference("qordanman");
    const std::string text =
        kHelpText + std::string(kHelpOptionLines) + (reference.empty() ? "" : "\n" + reference);
    return print_and_exit(text.c_str());
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return print_and_exit("qordanman " QORDAN_VERSION "\n");
  }
  std::string error;
  bool plain = !output_is_terminal();
  if (!plain) {
    // A terminal that cannot show the viewer gets the manual as a pipe would, as man does.
    const std::string unusable = unusable_terminal_type();
    if (!unusable.empty()) {
      std::fprintf(stderr, "qordanman: %s; the manual follows as plain text\n", unusable.c_str());
      plain = true;
    }
  }
  if (plain) {
    std::setlocale(LC_ALL, "");
    if (!write_plain_text(kManual, stdout, &error)) {
      std::fprintf(stderr, "qordanman: cannot write the manual: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::unique_ptr<Terminal> terminal = open_terminal(&error);
  if (terminal == nullptr) {
    std::fprintf(stderr, "qordanman: %s\n", error.c_str());
    return 1;
  }
  ViewerState state;
  Viewer viewer{kManual, state, *terminal, *terminal, system_output_files()};
  int status = run_viewer(viewer);
  terminal->close();
  return status;
}

}  // namespace

// Started from Windows Explorer (the only process on its console), a failure's line on
// standard error is kept on screen until a key: the window closes with the program.
int main(int argc, char** argv) {
  const int status = run(argc, argv);
  if (status != 0 && alone_on_console()) wait_before_closing();
  return status;
}
