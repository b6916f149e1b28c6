// ManualDocument: a text of CR LF lines and its table of line starts, the whole of what the
// viewer shows, searches and writes out. The program's own manual is generated into this form
// at build time (manual/manual.h); tests build documents from strings with make_line_table.
// Every reader here is bounded by the text's length, whatever the table holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ManualDocument {
  std::uint16_t length;             // bytes of text
  std::uint16_t entry_count;        // lines + 1; the last entry is the end of the text
  const std::uint16_t* line_table;  // entry i: position of line i's first byte
  const std::uint8_t* text;
};

// Marks the end of a line, or a read beyond the text.
inline constexpr int kEndOfLine = -1;

// Number of lines: entry count - 1 (0 for an empty table).
int line_count(const ManualDocument& doc);

// Position of line i's first byte; i = line_count() gives the end of the text. Any i outside
// the table, or an entry beyond the text, gives the text's length.
int line_start(const ManualDocument& doc, int i);

// The byte at pos as 0..255, or kEndOfLine for CR, LF or a position outside the text.
int line_byte(const ManualDocument& doc, int pos);

// Builds the line table of a text: 0, then the position after every LF that follows a CR.
// The last entry equals the length when the text ends with CR LF.
std::vector<std::uint16_t> make_line_table(const std::uint8_t* text, std::size_t length);
