// HandlePool: fixed-size elements in one growing block, addressed by 16-bit handles, with a
// free list and doubly linked chains threaded through the elements' first two words.
// A pool is known by a pointer to element 0; the 8-byte header lies in front of it. Every
// routine takes the address of the owner's pointer, because growing moves the block.
// Handles survive growth; element addresses do not (recompute them after h4get).
#pragma once

#include <cstdint>

// The header in front of element 0.
struct HandlePool {
  int16_t free_head;     // first free element; == capacity when none is free
  int16_t capacity;      // elements in the block
  int16_t element_size;  // bytes per element, the link words included
  int16_t growth;        // elements added when none is free
};

// The two words every element starts with.
struct H4Links {
  int16_t next;  // in use: next of the chain, -1 at its end; free: next free (capacity ends)
  int16_t prev;  // in use: previous of the chain, -1 at its start
};

// Creates a pool of count elements. Values below 1 are taken as 1, an element size below the
// 4 link bytes as 4. Returns 0, or -1 after reporting 920 (block above the ceiling) or 900.
[[nodiscard]] int h4create(int16_t count, int16_t element_size, int16_t growth, char** pool);

// Takes a free element (growing the pool by `growth` when none is free), zeroes its payload
// and links it in directly behind `after`, or alone when after is -1. Returns its handle, or
// -1 after reporting 920 / 900 (the pool is then unchanged).
// REQUIRES: after is -1 or a handle in use.
[[nodiscard]] int16_t h4get(int16_t after, char** pool);

// Unlinks the element and puts it on the free list. Returns its former prev, else its former
// next (-1 when it was alone), or -2 after reporting 950 "H4FREE" for a handle out of range.
// REQUIRES: the element is in use (a second free is not detected).
[[nodiscard]] int16_t h4free(int16_t handle, char** pool);

inline HandlePool* h4header(char* pool) { return reinterpret_cast<HandlePool*>(pool) - 1; }
inline char* h4element(char* pool, int16_t handle) {
  return pool + static_cast<int32_t>(handle) * h4header(pool)->element_size;
}
inline H4Links* h4links(char* pool, int16_t handle) {
  return reinterpret_cast<H4Links*>(h4element(pool, handle));
}
