// BASE.cpg beside a new table: the code-page file that names the table's text as DOS code
// page 437, for the readers that look for it (GDAL and QGIS; the table's own language byte
// stays 0). A code-page file that cannot be written is reported by the engine, to whatever
// stream the engine's reports go to.
#pragma once

// The code page the table's text is in, as the code-page file names it.
constexpr const char kCodePageName[] = "CP437";

// Writes the code-page file of table_name (as d3create is given it: ".DBF" added when its
// last component has no extension): the same path with ".cpg" for the table's extension,
// written as the table is (d3replace_file): under a name of its own, then moved over what
// that path stands for. 0, or -1 after the engine's report, with nothing of it left behind.
int write_code_page_file(const char* table_name);
