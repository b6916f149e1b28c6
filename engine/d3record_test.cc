#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/test_support.h"

namespace {

class D3recordTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FieldDef f{};
    std::strcpy(f.name, "TEXT");
    f.type = 'C';
    f.width = 4;
    table = path("R");
    ASSERT_GE(d3create(table.c_str(), &f, 1, 0), 0);
  }
  void append(const char* text) {
    std::memcpy(d3record() + 1, text, 4);
    ASSERT_EQ(d3write(0), 0);
  }
  std::string table;
};

TEST_F(D3recordTest, AppendWritesRecordEndByteAndCount) {
  append("abcd");
  Bytes bytes = read_file(path("R.DBF"));
  ASSERT_EQ(bytes.size(), 65u + 5 + 1);
  EXPECT_EQ(std::string(bytes.begin() + 65, bytes.begin() + 70), " abcd");
  EXPECT_EQ(bytes[70], 0x1A);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(d3record()[5], 0);  // the spare byte is restored
  append("efgh");
  bytes = read_file(path("R.DBF"));
  EXPECT_EQ(std::string(bytes.begin() + 70, bytes.begin() + 75), " efgh");
  EXPECT_EQ(bytes[75], 0x1A);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(d3reccount(), 2);
  EXPECT_EQ(d3recno(), 2);
  EXPECT_EQ(d3close(), 0);
  EXPECT_EQ(d3current(), nullptr);
}

}  // namespace
