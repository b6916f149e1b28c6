// qordan without its syncs, for the benchmark's comparison only: the same conversion, with the
// syncs of the new table's header, the code-page file, the table and its directory answered
// at once, so that bench/sync.bench shows what making the table reach the disk costs.
#include "converter/entry.h"
#include "engine/os.h"

int main(int argc, char** argv) {
  static OsOps unsynced = *os_ops;
  unsynced.sync = [](int) { return 0; };
  unsynced.sync_directory = [](const char*) { return 0; };
  os_ops = &unsynced;
  return run_qordan(argc, argv);
}
