// ASCII text helpers shared by the engine and the programs above it. Table and field names
// are upper-cased in ASCII only: bytes of the DOS code page above 127 stay as they are,
// whatever the locale says.
#pragma once

inline char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
