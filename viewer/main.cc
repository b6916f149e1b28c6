// qordanman: the converter's reference manual, shown full-screen in the terminal.
#include <cstdio>
#include <string>

#include "manual/manual.h"
#include "standard_streams.h"
#include "terminal.h"
#include "viewer.h"

int main() {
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
