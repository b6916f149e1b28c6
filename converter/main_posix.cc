// qordan: converts a FileExpress database (BASE.hdr, BASE.dta) into the dBASE table BASE.DBF.
// On Linux the arguments are taken as the bytes they are.
#include "converter/entry.h"

int main(int argc, char** argv) {
  return qordan_main(argc, argv);
}
