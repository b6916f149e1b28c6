// qordan with one record to a round, for the benchmark's comparison only: every append locks
// the header byte (at any moment of a second; a held byte by the protocol's rule), counts
// the records, writes the record and the end-of-file byte, writes the count and lets the byte
// go, as an append of d3write does.
#include "converter/entry.h"
#include "engine/d3batch.h"

int main(int argc, char** argv) {
  batch_record_limit = 1;
  batch_as_single_appends = true;
  return run_qordan(argc, argv);
}
