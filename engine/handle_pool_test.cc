/*
 * Drives the pool through the handles it returns, then checks the header and the link words left
 * in the block. The fixture owns a test's one pool and frees it at the end. Refused calls run
 * inside output_of, which hands back the printed report for comparison. The last test looks at the
 * engine's own data pool instead, between two engine resets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/d3workspace.h"
#include "engine/handle_pool.h"
#include "engine/memory.h"
#include "engine/test_support.h"

namespace {

struct Payload {
  H4Links links;
  int32_t value;
};

class PoolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The allocation starts at the header, 8 bytes before element 0, so that address goes back to
    // u3free.
    if (pool != nullptr) u3free(pool - sizeof(HandlePool));
  }
  HandlePool& header() { return *h4header(pool); }
  // Works the address out afresh at each call, so it stays right after h4get has moved the block;
  // a reference kept across h4get would not.
  Payload& at(int16_t h) { return *reinterpret_cast<Payload*>(h4element(pool, h)); }
  char* pool = nullptr;
};

TEST_F(PoolTest, NewPoolHandsOutInOrderAndGrowsByCopying) {
  ASSERT_EQ(h4create(10, sizeof(Payload), 5, &pool), 0);
  EXPECT_EQ(header().free_head, 0);
  EXPECT_EQ(header().capacity, 10);
  int16_t last = -1;
  for (int16_t i = 0; i < 10; ++i) {
    int16_t h = h4get(last, &pool);
    ASSERT_EQ(h, i);
    at(h).value = 100 + i;
    last = h;
  }
  EXPECT_EQ(header().free_head, 10);  // nothing free
  int16_t grown = h4get(last, &pool);
  EXPECT_EQ(grown, 10);
  EXPECT_EQ(header().capacity, 15);
  for (int16_t i = 0; i < 10; ++i) {
    EXPECT_EQ(at(i).value, 100 + i);
    EXPECT_EQ(at(i).links.prev, i - 1);
    EXPECT_EQ(at(i).links.next, i + 1);  // element 9 now leads to the new element 10
  }
  EXPECT_EQ(at(10).links.prev, 9);
  EXPECT_EQ(at(10).links.next, -1);
  EXPECT_EQ(header().free_head, 11);
  // Elements 11 to 14 are the free ones left of the five added: 11, 12, 13, 14, then 15, the new
  // capacity.
  EXPECT_EQ(at(14).links.next, 15);  // the free list ends with the capacity
}

TEST_F(PoolTest, ValuesBelowOneAreTakenAsOneAndLinksAlwaysFit) {
  ASSERT_EQ(h4create(0, 0, -3, &pool), 0);
  EXPECT_EQ(header().capacity, 1);
  EXPECT_EQ(header().growth, 1);
  EXPECT_EQ(header().element_size, 4);  // the two link words need room
  EXPECT_EQ(h4get(-1, &pool), 0);
  // Here free_head equals the capacity of 1, so the pool grows by the corrected growth of 1.
  EXPECT_EQ(h4get(0, &pool), 1);
  EXPECT_EQ(header().capacity, 2);
}

TEST_F(PoolTest, CeilingIsKeptAtCreateAndAtGrowth) {
  // 8 + 2 * 32749 = 65506, two bytes above the ceiling of 65504.
  std::string out = output_of([&] { EXPECT_EQ(h4create(2, 32749, 1, &pool), -1); });
  EXPECT_EQ(out, "\nERROR: Memory Allocation Error\nh4create()\n");
  EXPECT_EQ(pool, nullptr);

  ASSERT_EQ(h4create(2, 32748, 1, &pool), 0);  // 8 + 2 * 32748 = 65504 exactly
  ASSERT_EQ(h4get(-1, &pool), 0);
  ASSERT_EQ(h4get(0, &pool), 1);
  char* before = pool;
  // A third element would need 8 + 3 * 32748 = 98252 bytes. Growth reports under the name
  // h4create() too.
  out = output_of([&] { EXPECT_EQ(h4get(1, &pool), -1); });
  EXPECT_EQ(out, "\nERROR: Memory Allocation Error\nh4create()\n");
  EXPECT_EQ(pool, before);
  EXPECT_EQ(header().capacity, 2);
  EXPECT_EQ(header().free_head, 2);
}

TEST_F(PoolTest, GrowthWithoutMemoryLeavesThePool) {
  ASSERT_EQ(h4create(1, sizeof(Payload), 1, &pool), 0);
  ASSERT_EQ(h4get(-1, &pool), 0);
  at(0).value = 7;
  u3_calloc = [](size_t, size_t) -> void* { return nullptr; };
  std::string out = output_of([&] { EXPECT_EQ(h4get(0, &pool), -1); });
  // The hook is global, so it must be put back before later allocations, here or in other tests.
  u3_calloc = std::calloc;
  EXPECT_EQ(out, "\nERROR: Out of Memory\n");
  EXPECT_EQ(header().capacity, 1);
  EXPECT_EQ(at(0).value, 7);
}

TEST_F(PoolTest, BadHandlesAreRefusedWith950) {
  ASSERT_EQ(h4create(3, sizeof(Payload), 1, &pool), 0);
  // The nearest handles out of range on either side: valid ones run from 0 to 2.
  for (int16_t bad : {int16_t{-1}, int16_t{3}}) {
    std::string out = output_of([&] { EXPECT_EQ(h4free(bad, &pool), -2); });
    EXPECT_EQ(out, "\nERROR: Overwritten Memory\nH4FREE\n");
  }
  EXPECT_EQ(header().free_head, 0);
}

TEST_F(PoolTest, FreeReturnsTheNeighbourAndReusesWithZeroedPayload) {
  ASSERT_EQ(h4create(5, sizeof(Payload), 1, &pool), 0);
  int16_t a = h4get(-1, &pool);
  int16_t b = h4get(a, &pool);
  int16_t c = h4get(b, &pool);
  int16_t alone = h4get(-1, &pool);
  at(c).value = 42;
  EXPECT_EQ(h4free(alone, &pool), -1);  // only element of its chain
  EXPECT_EQ(h4free(c, &pool), b);       // last element: its predecessor
  EXPECT_EQ(h4free(a, &pool), b);       // first element: its successor
  EXPECT_EQ(at(b).links.prev, -1);
  EXPECT_EQ(at(b).links.next, -1);
  // Freed in the order 3, 2, 0, the free list now runs 0, 2, 3, 4.
  EXPECT_EQ(h4get(-1, &pool), a);  // most recently freed first
  int16_t again = h4get(-1, &pool);
  EXPECT_EQ(again, c);
  EXPECT_EQ(at(c).value, 0);
}

TEST_F(PoolTest, GetInsertsDirectlyBehindAfter) {
  ASSERT_EQ(h4create(4, sizeof(Payload), 1, &pool), 0);
  int16_t a = h4get(-1, &pool);
  int16_t c = h4get(a, &pool);
  // Inserted between its neighbours, so the chain runs by handle 0, 2, 1.
  int16_t b = h4get(a, &pool);
  EXPECT_EQ(at(a).links.next, b);
  EXPECT_EQ(at(b).links.prev, a);
  EXPECT_EQ(at(b).links.next, c);
  EXPECT_EQ(at(c).links.prev, b);
}

TEST(Workspace, SecondInitIsRefusedAndChangesNothing) {
  reset_engine();
  ASSERT_EQ(d3init(), 0);
  char* pool = data_pool;
  EXPECT_EQ(h4header(pool)->capacity, 10);
  EXPECT_EQ(h4header(pool)->growth, 5);
  EXPECT_EQ(h4header(pool)->element_size, static_cast<int16_t>(sizeof(DataFileElement)));
  EXPECT_EQ(d3init(), -1);
  EXPECT_EQ(data_pool, pool);
  EXPECT_EQ(current_table, -1);
  EXPECT_EQ(last_opened, -1);
  reset_engine();
}

}  // namespace
