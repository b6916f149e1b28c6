// The converter's reference manual as the viewer carries it: manual.txt with its line table,
// generated at build time by make_line_table.
#pragma once

#include "viewer/document.h"

extern const ManualDocument kManual;
