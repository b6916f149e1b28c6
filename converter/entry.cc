#include "converter/entry.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "converter/console.h"
#include "converter/failure_notes.h"
#include "converter/header_loader.h"
#include "converter/record_converter.h"
#include "converter/run.h"
#include "engine/engine.h"
#include "process/help_conventions.h"
#include "process/standard_streams.h"
#include "version.h"

namespace {

constexpr const char kHelpUsage[] =
    "Usage: qordan [-q] BASE\n"
    "Converts the FileExpress database BASE.hdr and BASE.dta into the dBASE table\n"
    "BASE.DBF in the same directory, replacing a table of that name.\n"
    "Esc, then Y, aborts. -q (--quiet) leaves out the record counter.\n"
    "\n";
constexpr const char kHelpStatuses[] =
    "\n"
    "Exit status: 0 converted, 2 aborted, 1 failed, 255 without BASE.\n";

bool is_quiet_option(const char* argument) {
  return strcmp(argument, "-q") == 0 || strcmp(argument, "--quiet") == 0;
}

// Prints text; 0, or 1 with a line on standard error when standard output could not take it.
int print_and_exit(const char* text) {
  fputs(text, stdout);
  return finish_standard_output("qordan") ? 0 : 1;
}

}  // namespace

int qordan_main(int argc, char** argv) {
  // Options only as the one argument, so that any other name, "./--help" too, is a base name.
  if (argc == 2 && asks_for_help(argv[1])) {
    const std::string text =
        kHelpUsage + std::string(kHelpOptionLines) + kHelpStatuses + manual_reference("qordan");
    return print_and_exit(text.c_str());
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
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

int exit_status(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::completed:
      return kExitCompleted;
    case RunOutcome::aborted:
      return kExitAborted;
    case RunOutcome::failed:
      break;
  }
  return kExitFailed;
}

int run_qordan(int argc, char** argv) {
  if (!ensure_standard_streams()) return kExitFailed;
  // -q and --quiet, before or after the base name, which is the first other argument; a
  // database named so is given with a path (./-q).
  const char* base = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (is_quiet_option(argv[i])) {
      show_record_count = false;
    } else if (base == nullptr) {
      base = argv[i];
    }
  }
  // The engine's reports say why on standard error, where the system gave a reason.
  e3set_reasons(stderr, "qordan");
  // A reader of standard output that stops reading (| head) must not end the run with the
  // table half converted: its writes fail, and the run ends as on a full disk.
  ignore_broken_pipe();
  // Likewise a table that reaches the file size limit: its round is taken back as on a full
  // disk, never left torn by the signal.
  ignore_file_size_signal();
  prepare_output();
  printf("\nConvert FE Database to dBASE Format, V" QORDAN_VERSION ".\n");
  printf("%38s(dBASE is a trademark of Ashton-Tate.)\n", "");
  if (base == nullptr) {
    printf("\n\nERROR: No filename specified.\n");
    printf("\n\nUSAGE: QORDAN 'filename'   (Requires .dta & .hdr file in same directory.)\n");
    return finish_standard_output("qordan") ? kExitNoArgument : kExitFailed;
  }
  // A longer name is cut here and refused by the loader, which allows far fewer characters.
  snprintf(base_name, sizeof base_name, "%s", base);
  ignore_interrupt();

  RunOutcome outcome = RunOutcome::failed;
  if (load_header() != 0) {
    printf("\nError during fe .hdr load.");
  } else {
    outcome = convert_records();
  }
  switch (outcome) {
    case RunOutcome::failed:
      printf("\nError occurred during conversion.");
      break;
    case RunOutcome::completed:
      printf("\nConversion successfully completed.");
      break;
    case RunOutcome::aborted:
      printf("\nConversion aborted.");
      break;
  }
  printf("\n");
  // The table stays as the run left it; a lost outcome line is still a failed run.
  const bool written = finish_standard_output("qordan");
  fputs(take_notes().c_str(), stderr);
  // On lines of their own after the outcome, where both streams go to one terminal or file.
  warn_about_values();
  return written ? exit_status(outcome) : kExitFailed;
}
