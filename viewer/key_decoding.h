// Key decoding: the bytes a terminal sends for one key, read as the PC key (character code and
// scan code) they stand for. A whole sequence is always one key: a sequence this table does not
// know becomes a key the viewer cannot name (scan code 0), never an Esc and some typing. Pure;
// the terminal module reads the bytes and asks here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyboard.h"

// Decodes the key at the start of bytes[0, n). `complete` says no further byte is on its way
// (the wait for one ran out): only then is an Esc alone the Esc key, and a sequence cut short
// taken as it stands. Returns the number of bytes the key took, 1 or more, with *key set; or
// 0 when n is 0 or more bytes are needed to tell (never when complete).
std::size_t decode_key(const std::uint8_t* bytes, std::size_t n, bool complete, Key* key);
