#include "converter/code_page_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/os.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(CodePageFile, ReplacesOneInAnyCase) {
  // As the table replaces an old one: the name as built when it is there, else the one
  // spelt another way. The new file is named as built, except where the system matches
  // names itself (it tells of no spellings): there the name keeps the replaced file's case.
  ScratchDir scratch;
  scratch.write("probe", "");
  const bool system_matches_names =
      os_ops->spellings(scratch.path("PROBE").c_str(), nullptr, 0) == 0;
  std::filesystem::remove(scratch.path("probe"));
  int round = 0;
  for (const char* existing : {"", "cust.CPG", "Cust.cpg", "CUST.cpg"}) {
    SCOPED_TRACE(existing);
    const std::string dir = "data" + std::to_string(++round);
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path(dir)));
    if (*existing != 0) scratch.write(dir + "/" + existing, "UTF-8 and more");
    ASSERT_EQ(write_code_page_file(scratch.path(dir + "/cust").c_str()), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path(dir))) {
      names.push_back(entry.path().filename().string());
    }
    const std::string named = system_matches_names && *existing != 0 ? existing : "CUST.cpg";
    EXPECT_EQ(names, std::vector<std::string>{named});
    EXPECT_EQ(scratch.read(dir + "/" + named), "CP437");
  }
  // The table's name with an extension of its own (a base name with a point).
  ASSERT_EQ(write_code_page_file(scratch.path("notes.txt.DBF").c_str()), 0);
  EXPECT_EQ(scratch.read("NOTES.TXT.cpg"), "CP437");
}

}  // namespace
