// The manual as plain text, the way man and less give a page to a pipe or a file: every line
// as the screen shows it, the markup taken out (markup.h), each CP437 byte as the locale's
// characters for its glyph, and each line ended by LF.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "viewer/document.h"

using GlyphTable = std::array<std::string, 256>;

// The document's text through the glyph table; lines of any length are written whole.
std::string plain_text(const ManualDocument& doc, const GlyphTable& glyphs);

// Each byte's glyph (cp437.h) as the current locale writes it (UTF-8 in a UTF-8 locale), or as
// its nearest ASCII character where the locale has no such character (the C locale).
GlyphTable locale_glyphs();

// Writes the document as plain text in the current locale's encoding. False, with the reason,
// when the stream cannot take it all.
bool write_plain_text(const ManualDocument& doc, std::FILE* out, std::string* error);
