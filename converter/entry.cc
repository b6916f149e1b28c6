#include "converter/entry.h"

#include <cstdio>

#include "converter/console.h"
#include "converter/header_loader.h"
#include "converter/record_converter.h"
#include "converter/run.h"
#include "process/standard_streams.h"
#include "version.h"

int exit_status(int outcome) {
  switch (outcome) {
    case kOutcomeCompleted:
      return kExitCompleted;
    case kOutcomeAborted:
      return kExitAborted;
    default:
      return kExitFailed;
  }
}

int run_qordan(int argc, char** argv) {
  if (!ensure_standard_streams()) return kExitFailed;
  // A reader of standard output that stops reading (| head) must not end the run with the
  // table half converted: its writes fail, and the run ends as on a full disk.
  ignore_broken_pipe();
  prepare_output();
  printf("\nConvert FE Database to dBASE Format, V" QORDAN_VERSION ".\n");
  printf("%38s(dBASE is a trademark of Ashton-Tate.)\n", "");
  if (argc < 2) {
    printf("\n\nERROR: No filename specified.\n");
    printf("\n\nUSAGE: QORDAN 'filename'   (Requires .dta & .hdr file in same directory.)\n");
    return finish_standard_output("qordan") ? kExitNoArgument : kExitFailed;
  }
  // A longer name is cut here and refused by the loader, which allows far fewer characters.
  snprintf(base_name, sizeof base_name, "%s", argv[1]);
  ignore_interrupt();

  int16_t outcome = static_cast<int16_t>(load_header());
  if (outcome != 0) {
    printf("\nError during fe .hdr load.");
  } else {
    outcome = static_cast<int16_t>(convert_records());
  }
  switch (outcome) {
    case kOutcomeFailed:
      printf("\nError occurred during conversion.");
      break;
    case kOutcomeCompleted:
      printf("\nConversion successfully completed.");
      break;
    case kOutcomeAborted:
      printf("\nConversion aborted.");
      break;
    default:
      break;
  }
  printf("\n");
  // The table stays as the run left it; a lost outcome line is still a failed run.
  return finish_standard_output("qordan") ? exit_status(outcome) : kExitFailed;
}
