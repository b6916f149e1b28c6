/*
 * Zero-filled allocation through one replaceable function pointer, in a variant that reports
 * exhaustion and one that stays silent, with release going straight to free.
 */
#include "engine/memory.h"

#include <cstdlib>

#include "engine/error_report.h"

void* (*u3_calloc)(size_t count, size_t size) = std::calloc;

void* u3alloc(uint16_t size) {
  void* block = u3_calloc(1, size == 0 ? 1 : size);  // calloc(0) may give null: not exhaustion
  if (block == nullptr) e3report(ErrorCode::out_of_memory, nullptr);
  return block;
}

void* u3try_alloc(uint16_t size) { return u3_calloc(1, size == 0 ? 1 : size); }

void u3free(void* block) { std::free(block); }
