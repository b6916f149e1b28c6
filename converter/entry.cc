#include "converter/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "converter/console.h"
#include "converter/header_loader.h"
#include "converter/record_converter.h"
#include "converter/run.h"
#include "version.h"

bool finish_output() {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !ferror(stdout)) return true;
  fprintf(stderr, "qordan: cannot write to standard output: %s\n",
          strerror(error != 0 ? error : EIO));
  return false;
}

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
  prepare_output();
  printf("\nConvert FE Database to dBASE Format, V" QORDAN_VERSION ".\n");
  printf("%38s(dBASE is a trademark of Ashton-Tate.)\n", "");
  if (argc < 2) {
    printf("\n\nERROR: No filename specified.\n");
    printf("\n\nUSAGE: QORDAN 'filename'   (Requires .dta & .hdr file in same directory.)\n");
    return finish_output() ? kExitNoArgument : kExitFailed;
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
  return finish_output() ? exit_status(outcome) : kExitFailed;
}
