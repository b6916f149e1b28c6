// Small helpers of every suite that drives the table engine in-process: field definitions
// as a caller hands them to d3create, and the engine put back to its program-start state.
#pragma once

#include <cstdint>

#include "engine/field_def.h"
#include "engine/os.h"

// A field definition; the name's first 11 bytes are kept (zero-terminated when shorter).
FieldDef field(const char* name, char type, int width, int decimals = 0, int offset = 0);

// Closes every open table and frees the workspace, as at program start. The closes go
// through `ops` (by default the table in use), which is in use again afterwards; what they
// report is printed as usual.
void reset_engine(const OsOps* ops = os_ops);
