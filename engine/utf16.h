// Names between Windows and the programs: Windows gives and takes names in UTF-16, the
// programs carry them as bytes. The bytes are UTF-8, extended as WTF-8 does it to the UTF-16
// code units that pair with nothing (Windows allows them in names): each such unit is the
// three bytes UTF-8 would give its value. So every UTF-16 name comes back exactly as it was,
// and no two names share their bytes. Portable, so that it is tested on every build.
#pragma once

#include <cstddef>
#include <string>

// The bytes of UTF-16 text.
std::string utf8_from_utf16(const char16_t* text, size_t length);

// The UTF-16 text of bytes made by utf8_from_utf16 (any UTF-8 among them). False, with
// *text unchanged, for bytes it never makes: a stray or missing continuation byte, an
// over-long form, a value past U+10FFFF, or a pair of surrogates written one by one (which
// is the four-byte form of one character).
bool utf16_from_utf8(const char* bytes, size_t length, std::u16string* text);
