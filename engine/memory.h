// Engine memory: every block the engine uses comes from u3alloc, zero-filled, and goes back
// through u3free. Exhaustion is reported here (900) so callers only test for null.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest block the engine takes in one piece (a pool's, one of the append batch's),
// header bytes included: a 16-bit size, short of 64 KiB.
inline constexpr int kLargestBlock = 65504;

// A new block of size zero bytes, or null after reporting 900 "Out of Memory".
[[nodiscard]] void* u3alloc(uint16_t size);
// The same without the report: null when the system has no such block to give, for a caller
// that can do without it.
[[nodiscard]] void* u3try_alloc(uint16_t size);
// Releases a block from u3alloc; null is ignored.
void u3free(void* block);

// The allocator behind u3alloc (calloc); tests replace it to make allocation k fail.
extern void* (*u3_calloc)(size_t count, size_t size);
