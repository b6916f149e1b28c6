// qordan: converts a FileExpress database (BASE.hdr, BASE.dta) into the dBASE table BASE.DBF.
#include <cstdio>
#include <new>

#include "converter/entry.h"

int main(int argc, char** argv) {
  try {
    return run_qordan(argc, argv);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fputs("qordan: out of memory\n", stderr);
    return kExitFailed;
  }
}
