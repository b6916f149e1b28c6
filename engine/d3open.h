// What the engine's own modules need of table opening beyond engine/engine.h: opening a table
// through a file the caller already holds (d3create opens the table it made that way; by its
// name again only where the file system needs it, f3replace), and giving the whole workspace
// back (d3reset).
#pragma once

#include <cstdint>

// Opens the table file held as handle, under the name path (built by f3add_ext): as d3open
// from its header lock on. REQUIRES: handle marked in use as d3open marks it. The handle is
// the table's from here on; it is closed when the open fails. Returns the table's handle,
// now current, or -1 after reporting.
// spelling: the same name as the system is asked for it (f3spelling), path when null.
[[nodiscard]] int16_t d3open_handle(const char* path, int16_t handle,
                                    const char* spelling = nullptr);

// Gives up a table that d3open_handle opened and nobody has used: its buffers and slot go
// back and its file is closed, nothing written (no round, no date); current_table <-
// last_opened.
void d3discard_open(int16_t slot);

// Closes every open table (reports go where d3close prints them) and gives the workspace
// back (and the OS seam its directory listings), so that the next creation or opening sets
// it up afresh. The programs never call it; tests and fuzz targets run the engine many
// times in one process.
void d3reset();
