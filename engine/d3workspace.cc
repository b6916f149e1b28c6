#include "engine/d3workspace.h"

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/handle_pool.h"
#include "engine/memory.h"
#include "engine/os.h"

// The pool's elements start right after its header, in a block that malloc aligns for any
// type: each element is aligned for DataFileElement (the strict-alignment processors, hppa and
// sparc, trap on a misaligned 8-byte field) while the header keeps that alignment.
static_assert(sizeof(HandlePool) % alignof(DataFileElement) == 0,
              "element 0 of the tables' pool would be misaligned");

int16_t engine_fresh = 1;
char* data_pool = nullptr;
int16_t current_table = -1;
int16_t last_opened = -1;

int d3init() { return d3init_sized(10); }

void d3forget() {
  // data_pool points just past a HandlePool, so the pointer to free lies that many bytes earlier.
  if (data_pool != nullptr) u3free(data_pool - sizeof(HandlePool));
  data_pool = nullptr;
  engine_fresh = 1;
  current_table = -1;
  last_opened = -1;
}

int d3init_sized(int16_t tables) {
  if (engine_fresh == 0) return -1;
  // Cleared before the attempt, so a failed h4create is not retried until d3forget runs.
  engine_fresh = 0;
  if (h4create(tables, static_cast<int16_t>(sizeof(DataFileElement)), 5, &data_pool) != 0) {
    return -1;
  }
  last_opened = -1;
  current_table = -1;
  return 0;
}

int d3ready() {
  os_clear_error();  // a failure before this operation is not its reason
  if (engine_fresh != 0 && d3init() != 0) return -1;
  if (data_pool == nullptr) {
    e3report(ErrorCode::no_open_database, nullptr);
    return -1;
  }
  return 0;
}

DataFile* d3table(int16_t handle) {
  return &reinterpret_cast<DataFileElement*>(h4element(data_pool, handle))->file;
}

DataFile* d3current() { return current_table < 0 ? nullptr : d3table(current_table); }

DataFile* d3current_or_report() {
  DataFile* table = d3current();
  if (table == nullptr) e3report(ErrorCode::no_open_database, nullptr);
  return table;
}
