/*
 * Gives bounded access to a text and its line table: a position or line number out of range yields
 * kEndOfLine or the text's length, so callers can walk a line without knowing its size.
 */
#include "viewer/document.h"

int line_count(const ManualDocument& doc) {
  return doc.entry_count == 0 ? 0 : doc.entry_count - 1;
}

int line_start(const ManualDocument& doc, int i) {
  if (i < 0 || i >= doc.entry_count) return doc.length;
  int start = doc.line_table[i];
  return start > doc.length ? doc.length : start;
}

int line_byte(const ManualDocument& doc, int pos) {
  if (pos < 0 || pos >= doc.length) return kEndOfLine;
  std::uint8_t b = doc.text[pos];
  return (b == '\r' || b == '\n') ? kEndOfLine : b;
}

std::vector<std::uint16_t> make_line_table(const std::uint8_t* text, std::size_t length) {
  std::vector<std::uint16_t> table{0};
  for (std::size_t i = 1; i < length; ++i) {
    // Positions are kept in 16 bits, which limits a text to 65535 bytes.
    if (text[i] == '\n' && text[i - 1] == '\r') table.push_back(static_cast<std::uint16_t>(i + 1));
  }
  return table;
}
