// qordan: converts a FileExpress database (BASE.hdr, BASE.dta) into the dBASE table BASE.DBF.
#include "converter/entry.h"

int main(int argc, char** argv) {
  return run_qordan(argc, argv);
}
