/*
 * Keeps fixed-size elements in one block behind a header and hands them out by index, each linked
 * into either the free list or a caller's doubly linked list. h4create builds the block, h4get
 * takes an element and may move the block to enlarge it, and h4free gives an element back. Indices
 * survive a move but pointers into the pool do not, so callers must go through *pool again after
 * h4get.
 */
#include "engine/handle_pool.h"

#include <cstring>

#include "engine/error_report.h"
#include "engine/memory.h"

namespace {

constexpr int kHeaderBytes = static_cast<int>(sizeof(HandlePool));
static_assert(kHeaderBytes == 8);

// Computed in 64 bits so the product cannot overflow before the comparison; the size is narrowed
// to 16 bits only after this check.
bool above_ceiling(int32_t count, int32_t element_size) {
  return kHeaderBytes + int64_t{count} * element_size > kLargestBlock;
}

// Threads the free list through elements from..to-1; the last points at `to`.
void link_free(char* pool, int16_t from, int16_t to) {
  for (int16_t i = from; i < to; ++i) h4links(pool, i)->next = static_cast<int16_t>(i + 1);
}

}  // namespace

int h4create(int16_t count, int16_t element_size, int16_t growth, char** pool) {
  if (count < 1) count = 1;
  if (element_size < static_cast<int16_t>(sizeof(H4Links))) {
    element_size = static_cast<int16_t>(sizeof(H4Links));  // the links must fit
  }
  if (growth < 1) growth = 1;
  if (above_ceiling(count, element_size)) {
    e3report(ErrorCode::allocation_error, "h4create()", nullptr);
    return -1;
  }
  char* block = static_cast<char*>(
      u3alloc(static_cast<uint16_t>(kHeaderBytes + int32_t{count} * element_size)));
  if (block == nullptr) return -1;
  char* first = block + kHeaderBytes;
  *h4header(first) = HandlePool{0, count, element_size, growth};
  // With count 3 the links run 0, 1, 2, 3, so free_head equal to capacity means nothing is free.
  link_free(first, 0, count);
  *pool = first;
  return 0;
}

int16_t h4get(int16_t after, char** pool) {
  char* first = *pool;
  HandlePool* head = h4header(first);
  if (after >= head->capacity) {
    e3report(ErrorCode::overwritten_memory, "H4GET", nullptr);
    return -1;
  }
  if (head->free_head >= head->capacity) {
    int32_t grown = int32_t{head->capacity} + head->growth;
    if (above_ceiling(grown, head->element_size)) {
      e3report(ErrorCode::allocation_error, "h4create()", nullptr);
      return -1;
    }
    int32_t bytes = kHeaderBytes + grown * head->element_size;
    char* block = static_cast<char*>(u3alloc(static_cast<uint16_t>(bytes)));
    if (block == nullptr) return -1;
    std::memcpy(block, first - kHeaderBytes,
                static_cast<size_t>(kHeaderBytes + int32_t{head->capacity} * head->element_size));
    u3free(first - kHeaderBytes);
    first = block + kHeaderBytes;
    *pool = first;
    head = h4header(first);
    // free_head already equals the old capacity, so linking the new elements refills the list:
    // capacity 3 grown by 2 gives 3, 4, end 5.
    link_free(first, head->capacity, static_cast<int16_t>(grown));
    head->capacity = static_cast<int16_t>(grown);
  }
  int16_t h = head->free_head;
  H4Links* links = h4links(first, h);
  head->free_head = links->next;
  // A negative after starts a new list; otherwise the element goes in directly behind after.
  if (after < 0) {
    links->next = -1;
    links->prev = -1;
  } else {
    H4Links* before = h4links(first, after);
    links->prev = after;
    links->next = before->next;
    before->next = h;
    if (links->next >= 0) h4links(first, links->next)->prev = h;
  }
  // The length cannot go negative, because h4create raises element_size to at least the links.
  std::memset(h4element(first, h) + sizeof(H4Links), 0,
              static_cast<size_t>(head->element_size) - sizeof(H4Links));
  return h;
}

int16_t h4free(int16_t handle, char** pool) {
  char* first = *pool;
  HandlePool* head = h4header(first);
  if (handle < 0 || handle >= head->capacity) {
    e3report(ErrorCode::overwritten_memory, "H4FREE", nullptr);
    return -2;
  }
  H4Links* links = h4links(first, handle);
  int16_t next = links->next;
  int16_t prev = links->prev;
  if (next >= 0) h4links(first, next)->prev = prev;
  if (prev >= 0) h4links(first, prev)->next = next;
  links->next = head->free_head;
  head->free_head = handle;
  // Gives a remaining neighbour, the previous one first, or -1 when the list is now empty.
  return prev >= 0 ? prev : next;
}
