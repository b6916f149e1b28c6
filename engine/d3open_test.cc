#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/test_support.h"

namespace {

class D3openTest : public EngineTest {};

TEST_F(D3openTest, MissingFileReports120) {
  std::string name = path("none");
  std::string out = output_of([&] { EXPECT_EQ(d3open(name.c_str()), -1); });
  EXPECT_EQ(out, "\nERROR: Opening File\n" + upper(path("NONE.DBF")) + "\n");
}

}  // namespace
