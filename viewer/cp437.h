// CP437, the PC's character set: each byte's glyph as its Unicode code point, as a letter of
// the VT100 line-drawing set where it is a box-drawing or shade character, and as the nearest
// ASCII character for a place that has neither; and a file name in the PC's characters as
// UTF-16. Pure tables.
#pragma once

#include <cstdint>
#include <string>

// The code point of the byte's glyph: 0x01-0x1F and 0x7F as the PC's symbols (0x18-0x1B the
// arrows), NUL as a blank. Every glyph is one column wide.
char32_t cp437_unicode(std::uint8_t b);

// The line-drawing letter (as terminfo's acsc names them) of a box-drawing or shade byte, 0xB0
// to 0xDB; 0 for every other byte.
char cp437_line_drawing(std::uint8_t b);

// The byte itself when it is printable ASCII; ^ v > < for the arrows; | - + for box drawing;
// # for shades and blocks; a blank for NUL and 0xFF; ? for the rest.
char cp437_ascii(std::uint8_t b);

// A NUL-terminated file name of PC bytes as UTF-16, as DOS took names in the OEM code page:
// 0x80 to 0xFF as the code points of their glyphs (all in the Basic Multilingual Plane), each
// byte below 0x80 as itself (a control code is no glyph in a name: the system refuses it).
std::u16string cp437_file_name(const char* name);
