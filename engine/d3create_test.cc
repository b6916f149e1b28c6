#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/d3workspace.h"
#include "engine/engine.h"
#include "engine/test_support.h"

namespace {

FieldDef field(const char* name, char type, int16_t width, int16_t decimals = 0) {
  FieldDef f{};
  std::strncpy(f.name, name, sizeof f.name);
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  return f;
}

class D3createTest : public EngineTest {
 protected:
  // Creates a table of these fields and returns its file's bytes.
  Bytes create(const std::vector<FieldDef>& fields, const char* name = "T") {
    std::string table = path(name);
    int16_t handle = d3create(table.c_str(), fields.data(), static_cast<int16_t>(fields.size()), 0);
    EXPECT_GE(handle, 0);
    return read_file(path(std::string(name) + ".DBF"));
  }
};

TEST_F(D3createTest, WritesHeaderDescriptorsAndEndBytes) {
  test_date = OsDate{91, 3, 5};
  Bytes bytes = create({field("name", 'C', 20), field("qty", 'N', 5, 2)});
  ASSERT_EQ(bytes.size(), 32u * 2 + 34);
  Bytes head(bytes.begin(), bytes.begin() + 12);
  EXPECT_EQ(head, (Bytes{0x03, 91, 3, 5, 0, 0, 0, 0, 97, 0, 26, 0}));
  for (int i = 12; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
  Bytes first(bytes.begin() + 32, bytes.begin() + 64);
  Bytes expected(32, 0);
  std::memcpy(expected.data(), "NAME", 4);
  expected[11] = 'C';
  expected[16] = 20;
  EXPECT_EQ(first, expected);
  EXPECT_EQ(bytes[64 + 11], 'N');
  EXPECT_EQ(bytes[64 + 16], 5);
  EXPECT_EQ(bytes[64 + 17], 2);
  EXPECT_EQ(bytes[96], 0x0D);
  EXPECT_EQ(bytes[97], 0x1A);

  DataFile* table = d3current();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->field_count, 2);
  EXPECT_EQ(table->record_length, 26);
  EXPECT_EQ(table->fields[1].offset, 21);
}

TEST_F(D3createTest, NoFieldsGivesA34ByteFile) {
  Bytes bytes = create({});
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(bytes[8], 33);
  EXPECT_EQ(bytes[10], 1);
  EXPECT_EQ(bytes[32], 0x0D);
  EXPECT_EQ(bytes[33], 0x1A);
  EXPECT_EQ(d3reclen(), 1);
}

}  // namespace
