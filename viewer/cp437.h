// CP437, the PC's character set: each byte's glyph as its Unicode code point, as a letter of
// the VT100 line-drawing set where it is a box-drawing or shade character, and as the nearest
// ASCII character for a place that has neither. Pure tables.
#pragma once

#include <cstdint>

// The code point of the byte's glyph: 0x01-0x1F and 0x7F as the PC's symbols (0x18-0x1B the
// arrows), NUL as a blank. Every glyph is one column wide.
char32_t cp437_unicode(std::uint8_t b);

// The line-drawing letter (as terminfo's acsc names them) of a box-drawing or shade byte, 0xB0
// to 0xDB; 0 for every other byte.
char cp437_line_drawing(std::uint8_t b);

// The byte itself when it is printable ASCII; ^ v > < for the arrows; | - + for box drawing;
// # for shades and blocks; a blank for NUL and 0xFF; ? for the rest.
char cp437_ascii(std::uint8_t b);
