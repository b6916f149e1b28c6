// FieldDef: one field's definition. The converter's field table and an open table's field
// list are arrays of it, so it lives in the engine, which both sides include.
#pragma once

#include <cstdint>

#include "engine/dbf_format.h"

struct FieldDef {
  char name[kFieldNameBytes];  // zero-terminated when shorter; readers take kFieldNameChars
  char type;                   // dBASE type letter: C, D, F, L, M or N
  int16_t width;               // bytes in a record
  int16_t decimals;            // decimal places as written
  uint16_t offset;             // position in a table record (0 is the deletion flag); set by d3open
};
